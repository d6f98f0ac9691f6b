#include "steady/continuation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "steady/newton.h"
#include "test_systems.h"

namespace cell::steady {
namespace {

using testing::FoldSystem;
using testing::HopfSystem;

ContinuationSettings Settings(double from, double to) {
  ContinuationSettings s;
  s.from = from;
  s.to = to;
  s.yScale = Eigen::Vector2d(1.0, 1.0);
  return s;
}

// Every point solves the equations and is what a fresh Newton solve at its
// parameter finds from a start 1% off (but at a fold, where the Jacobian
// in y alone is singular).
void ExpectPointsSolve(SteadySystem& system, const Branch& branch) {
  for (const BranchPoint& b : branch.points) {
    EXPECT_LE(MaxNorm(b.at.F), 1e-12) << "p = " << b.p;
    if (b.kind == PointKind::kFold) continue;
    const NewtonOutcome fresh = SolveNewton(system, b.y * 1.01, b.p);
    ASSERT_TRUE(fresh.converged) << "p = " << b.p << ": " << fresh.failure;
    EXPECT_LE(MaxNorm(fresh.y - b.y), 1e-12 * (1.0 + MaxNorm(b.y))) << "p = " << b.p;
  }
}

TEST(Continuation, FollowsAFoldAndBackToTheEnd) {
  FoldSystem system;
  const Branch branch = Continue(system, Eigen::Vector2d(1.0, 1.0), Settings(1.0, -1.0));
  ASSERT_TRUE(branch.reachedEnd) << branch.stop;
  ASSERT_GE(branch.points.size(), 20u);
  EXPECT_EQ(branch.points.front().kind, PointKind::kStart);
  // The branch turns back at p = 0 and ends on the lower half at p = 1.
  const BranchPoint& end = branch.points.back();
  EXPECT_EQ(end.kind, PointKind::kEnd);
  EXPECT_EQ(end.p, 1.0);
  EXPECT_NEAR(end.y[0], -1.0, 1e-12);

  std::size_t folds = 0, fold = 0;
  for (std::size_t i = 0; i < branch.points.size(); ++i) {
    const BranchPoint& b = branch.points[i];
    if (b.kind == PointKind::kFold) ++folds, fold = i;
    if (b.kind == PointKind::kHopf) ADD_FAILURE() << "a Hopf point at p = " << b.p;
    // Stable exactly on the upper half.
    if (std::abs(b.y[0]) > 1e-6) {
      EXPECT_EQ(b.stability.stable, b.y[0] > 0.0) << "p = " << b.p;
    }
  }
  ASSERT_EQ(folds, 1u);
  const BranchPoint& f = branch.points[fold];
  EXPECT_NEAR(f.p, 0.0, 1e-12);
  EXPECT_NEAR(f.y[0], 0.0, 1e-6);
  // Bracketed: the parameter falls to the fold and rises after it.
  ASSERT_GT(fold, 0u);
  ASSERT_LT(fold + 1, branch.points.size());
  EXPECT_GT(branch.points[fold - 1].p, f.p);
  EXPECT_GT(branch.points[fold + 1].p, f.p);
  EXPECT_GT(branch.points[fold - 1].y[0], 0.0);
  EXPECT_LT(branch.points[fold + 1].y[0], 0.0);
  ExpectPointsSolve(system, branch);
}

TEST(Continuation, FindsAHopfPointWhereStabilityIsLost) {
  HopfSystem system;
  const Branch branch = Continue(system, Eigen::Vector2d(0.0, 3.0), Settings(-1.0, 1.0));
  ASSERT_TRUE(branch.reachedEnd) << branch.stop;
  EXPECT_EQ(branch.points.back().p, 1.0);
  std::size_t hopfs = 0, hopf = 0;
  for (std::size_t i = 0; i < branch.points.size(); ++i) {
    const BranchPoint& b = branch.points[i];
    EXPECT_NEAR(b.y[0], 1.0 + b.p, 1e-12);
    if (b.kind == PointKind::kHopf) ++hopfs, hopf = i;
    EXPECT_NE(b.kind, PointKind::kFold);
  }
  ASSERT_EQ(hopfs, 1u);
  const BranchPoint& h = branch.points[hopf];
  EXPECT_NEAR(h.p, 0.0, 1e-12);
  EXPECT_NEAR(std::abs(h.stability.eigenvalues[0].imag()), 1.0, 1e-12);
  EXPECT_TRUE(branch.points[hopf - 1].stability.stable);
  EXPECT_FALSE(branch.points[hopf + 1].stability.stable);
  ExpectPointsSolve(system, branch);
}

}  // namespace
}  // namespace cell::steady
