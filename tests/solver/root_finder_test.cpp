// Brent's root finder and its persistent precision value.
#include "solver/root_finder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cell {
namespace {

// A function with an evaluation counter.
struct Counted {
  double (*g)(double);
  int calls = 0;
  Real operator()(Real x) {
    ++calls;
    return g(x.v);
  }
};

double Linear(double x) { return 3.0 * x - 1.0; }
double Cubic(double x) { return x * x * x - 2.0 * x - 5.0; }
double ZeroAtOne(double x) { return x - 1.0; }
double Steep(double x) { return std::exp(20.0 * x) - 2.0; }

TEST(Sign, TransfersTheSignOfTheSecondArgument) {
  EXPECT_EQ(Sign(5.0, 0.0).v, 0.0);
  EXPECT_EQ(Sign(5.0, -2.0).v, -5.0);
  EXPECT_EQ(Sign(-5.0, 2.0).v, 5.0);
  EXPECT_EQ(Sign(-5.0, -1e-300).v, -5.0);
}

TEST(Zeroin, ZeroAtAnEndAfterExactlyTwoEvaluations) {
  double machEps = 1.0;
  Counted f{ZeroAtOne};
  EXPECT_EQ(Zeroin(machEps, 1.0, 3.0, 1e-6, f).v, 1.0);
  EXPECT_EQ(f.calls, 2);
  Counted g{ZeroAtOne};
  EXPECT_EQ(Zeroin(machEps, -5.0, 1.0, 1e-6, g).v, 1.0);
  EXPECT_EQ(g.calls, 2);
}

TEST(Zeroin, LinearFunctionIsSolvedByTheFirstSecantStep) {
  double machEps = 1.0;
  Counted f{Linear};
  EXPECT_NEAR(Zeroin(machEps, 0.0, 1.0, 1e-3, f).v, 1.0 / 3.0, 1e-15);
  // Equal magnitudes at the ends: the first step is a bisection, exact too.
  Counted g{Linear};
  EXPECT_EQ(Zeroin(machEps, 0.0, 2.0 / 3.0, 1e-3, g).v, 1.0 / 3.0);
}

TEST(Zeroin, ResultWithinToleranceEitherWayRound) {
  for (double tol : {1e-2, 1e-6, 1e-11}) {
    double machEps = 1.0;
    Counted f{Cubic};
    double x1 = Zeroin(machEps, 2.0, 3.0, tol, f).v;
    Counted g{Cubic};
    double x2 = Zeroin(machEps, 3.0, 2.0, tol, g).v;
    const double root = 2.0945514815423265;
    EXPECT_LE(std::fabs(x1 - root), 4 * machEps * 3 + tol);
    EXPECT_LE(std::fabs(x2 - root), 4 * machEps * 3 + tol);
    Counted h{Steep};
    double x3 = Zeroin(machEps, -1.0, 1.0, tol, h).v;
    EXPECT_LE(std::fabs(x3 - std::log(2.0) / 20.0), tol);
  }
}

TEST(Zeroin, MachEpsReachesDoublePrecisionThenHalvesOncePerCall) {
  double machEps = 1.0;
  Counted f{Linear};
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  EXPECT_EQ(machEps, std::ldexp(1.0, -53));
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  EXPECT_EQ(machEps, std::ldexp(1.0, -54));
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  EXPECT_EQ(machEps, std::ldexp(1.0, -55));
}

TEST(AdvanceMachEps, GoesThroughTheSubnormalsToZeroAndStays) {
  double machEps = 1.0;
  int calls = 0;
  while (machEps != 0.0) {
    AdvanceMachEps(machEps);
    ++calls;
  }
  EXPECT_EQ(calls, 1 + (1075 - 53));  // 2^-53 ... 2^-1074, then 0
  AdvanceMachEps(machEps);
  EXPECT_EQ(machEps, 0.0);
}

TEST(Zeroin, WithMachEpsZeroTheToleranceAloneDecides) {
  double machEps = 0.0;
  Counted f{Cubic};
  double x = Zeroin(machEps, 2.0, 3.0, 1e-11, f).v;
  EXPECT_LE(std::fabs(x - 2.0945514815423265), 1e-11);
  EXPECT_EQ(machEps, 0.0);
}

}  // namespace
}  // namespace cell
