/*
 * Runs SolveNewton on equations in one unknown and AnalyseStability on a small matrix, and
 * compares both with answers known in closed form. Each equation is a ScalarSystem made from a
 * function, its derivative and, where needed, a test of its domain; the outcome carries either the
 * root or the reason for failure. The stability test changes one matrix in place between calls, so
 * its steps depend on their order.
 */
#include "steady/newton.h"

#include <cmath>

#include <gtest/gtest.h>

#include "steady/stability.h"
#include "test_systems.h"

namespace cell::steady {
namespace {

using testing::ScalarSystem;

Eigen::VectorXd One(double x) { return Eigen::VectorXd::Constant(1, x); }

TEST(Newton, LineSearchTamesAStepThatOvershoots) {
  // Plain Newton on atan diverges from |y| > 1.39; ln(y) from 3 steps to a
  // negative y, outside its domain.
  struct Case {
    const char* name;
    ScalarSystem system;
    double start, root;
  } cases[] = {
      {"atan", ScalarSystem([](double y) { return std::atan(y); }, [](double y) { return 1.0 / (1.0 + y * y); }),
       10.0, 0.0},
      {"log", ScalarSystem([](double y) { return std::log(y); }, [](double y) { return 1.0 / y; },
                           [](double y) { return y > 0.0; }),
       3.0, 1.0},
  };
  for (Case& c : cases) {
    const NewtonOutcome out = SolveNewton(c.system, One(c.start), 0.0);
    ASSERT_TRUE(out.converged) << c.name << ": " << out.failure;
    EXPECT_NEAR(out.y[0], c.root, 1e-15) << c.name;
    EXPECT_LT(out.iterations, 20) << c.name;
    // The starting point takes one evaluation and each iteration at least one more; shortened
    // steps add to that.
    EXPECT_GE(out.evaluations, out.iterations + 1) << c.name;
  }
}

TEST(Newton, SaysWhyWhenThereIsNoRoot) {
  ScalarSystem noRoot([](double y) { return y * y + 1.0; }, [](double y) { return 2.0 * y; });
  const NewtonOutcome out = SolveNewton(noRoot, One(0.5), 0.0);
  EXPECT_FALSE(out.converged);
  // y * y + 1 is nowhere below 1, so no point the solver stops at can have a smaller residual.
  EXPECT_GE(out.residual, 1.0);
  EXPECT_NE(out.failure.find("residual"), std::string::npos) << out.failure;

  ScalarSystem undefined([](double y) { return y; }, [](double) { return 1.0; }, [](double y) { return y > 1.0; });
  const NewtonOutcome outside = SolveNewton(undefined, One(0.5), 0.0);
  EXPECT_FALSE(outside.converged);
  EXPECT_EQ(outside.failure, "at the starting point: outside the domain");
}

TEST(Stability, EigenvaluesRelaxationAndTheEulerStep) {
  // Eigenvalues -1, -30 (|1 - 3| > 1: the step of 0.1 is unstable) and a
  // pair -0.5 +- 2i.
  Eigen::MatrixXd J = Eigen::MatrixXd::Zero(4, 4);
  J(0, 0) = -1.0;
  J(1, 1) = -30.0;
  J(2, 2) = -0.5, J(2, 3) = -2.0, J(3, 2) = 2.0, J(3, 3) = -0.5;
  const Stability s = AnalyseStability(J, 0.1);
  ASSERT_EQ(s.eigenvalues.size(), 4u);
  // The order is by falling real part, with the positive imaginary part first in a pair: -0.5 +
  // 2i, -0.5 - 2i, -1, -30.
  EXPECT_NEAR(s.eigenvalues[0].real(), -0.5, 1e-14);
  EXPECT_NEAR(s.eigenvalues[0].imag(), 2.0, 1e-14);
  EXPECT_NEAR(s.eigenvalues[1].imag(), -2.0, 1e-14);
  EXPECT_NEAR(s.eigenvalues[3].real(), -30.0, 1e-13);
  EXPECT_TRUE(s.stable);
  // The slowest mode has real part -0.5, so the time is 1 / 0.5 = 2.
  EXPECT_NEAR(*s.slowestRelaxationTime, 2.0, 1e-13);
  EXPECT_NEAR(s.eulerFactor, 2.0, 1e-13);
  EXPECT_FALSE(s.eulerStable);
  EXPECT_EQ(s.unstableCount, 0);

  // Now the largest factor comes from the pair: |1 + 0.1 (-0.5 + 2i)| is about 0.97, below 1.
  J(1, 1) = -3.0;
  EXPECT_TRUE(AnalyseStability(J, 0.1).eulerStable);
  // One growing mode is enough to leave no relaxation time, though the other three still decay.
  J(0, 0) = 0.25;
  const Stability unstable = AnalyseStability(J, 0.1);
  EXPECT_FALSE(unstable.stable);
  EXPECT_FALSE(unstable.slowestRelaxationTime);
  EXPECT_EQ(unstable.unstableCount, 1);
}

}  // namespace
}  // namespace cell::steady
