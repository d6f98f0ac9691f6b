// The bracketing scan on the accumulated grid from -6.5.
#include "solver/scan_bracket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../support/faults.h"
#include "../support/test_states.h"
#include "model/current_balance.h"

namespace cell {
namespace {

using testing::PotassiumOnly;

// u0 = -6.5, un = u(n-1) + 0.013, as the scan forms them.
std::vector<double> Grid() {
  // Repeated addition matters here: -6.5 + n * 0.013 can round differently, and the exact
  // comparisons of bracket ends below could then fail.
  std::vector<double> u{-6.5};
  for (int n = 1; n <= 520; ++n) u.push_back(u.back() + scanStep);
  return u;
}

// Runs the scan on its own copy of the state as soon as it is built. s.unach and s.ukon go in as
// the range -6.5 to 0.2 and come out as the ends of the interval, with the function values there
// in s.fLo and s.fHi.
struct Scan {
  ModelState s;
  RootFinderState rf;
  ScanOutcome outcome;
  explicit Scan(ModelState state) : s(state) {
    s.unach = -6.5;
    s.ukon = 0.2;
    outcome = ScanBracket(s, rf);
  }
  bool rangeLimit() const { return outcome == ScanOutcome::kRangeLimit; }
};

TEST(ScanGrid, PointFiveHundredIsNearZeroButNotZero) {
  const auto u = Grid();
  EXPECT_LT(u[500], 0.0);
  EXPECT_GT(u[500], -1e-12);
  EXPECT_LT(u[515], 0.2);
  EXPECT_GE(u[516], 0.2);
}

TEST(ScanBracket, FindsTheFirstInterval) {
  const auto u = Grid();
  Scan scan(PotassiumOnly(1.0, std::exp(0.5 * (u[0] + u[1]))));
  EXPECT_EQ(scan.s.ukon.v, u[1]);
  // The lower end is expected as the upper end minus one step, which rounding can set apart from
  // u[0].
  EXPECT_EQ(scan.s.unach.v, u[1] - scanStep);
  EXPECT_LT(scan.s.fLo.v, 0.0);
  EXPECT_GT(scan.s.fHi.v, 0.0);
  EXPECT_FALSE(scan.rangeLimit());
  EXPECT_EQ(scan.rf.evaluations, 2u);
}

TEST(ScanBracket, BracketIsOneStepWideAroundTheRoot) {
  const auto u = Grid();
  for (int n : {37, 250, 499, 500, 501, 515}) {
    const double root = 0.5 * (u[n - 1] + u[n]);
    // PotassiumOnly(1.0, x) has its zero at ln x, here midway between two grid points; n = 500
    // puts it near -0.0065.
    Scan scan(PotassiumOnly(1.0, std::exp(root)));
    EXPECT_EQ(scan.s.ukon.v, u[n]) << n;
    EXPECT_EQ(scan.s.unach.v, u[n] - scanStep) << n;
    EXPECT_NEAR(scan.s.ukon.v - scan.s.unach.v, scanStep, 1e-15);
    EXPECT_LT(scan.s.fLo.v * scan.s.fHi.v, 0.0);
    EXPECT_EQ(scan.rf.evaluations, static_cast<std::uint64_t>(n + 1)) << "one evaluation per pass";
  }
}

TEST(ScanBracket, LowestOfSeveralSignChangesIsBracketed) {
  // A negative channel permeability with a pump: f rises, then falls again.
  ModelState s;
  s.pk = -1.0; s.k = 1.0; s.k0 = -0.2;
  s.beta = 2.0; s.na = 1.0; s.gamma = 2.0;
  const double lowSignChange = -6.5, highSignChange = -1.5;
  ASSERT_LT(CurrentBalance(s, lowSignChange).v, 0.0);
  ASSERT_GT(CurrentBalance(s, highSignChange).v, 0.0);
  // Negative at both ends and positive between them means two sign changes; only the lower one
  // lies below -1.5.
  ASSERT_LT(CurrentBalance(s, 0.19).v, 0.0);
  Scan scan(s);
  EXPECT_FALSE(scan.rangeLimit());
  EXPECT_LT(scan.s.ukon.v, highSignChange);
}

TEST(ScanBracket, SignChangeAboveTheLastReturnableIntervalIsARangeLimit) {
  const auto u = Grid();
  // The zero is near 0.2015, between u515 = 0.195 and u516 = 0.208. The interval is still stored,
  // but its upper end is past 0.2.
  Scan scan(PotassiumOnly(1.0, std::exp(0.5 * (u[515] + u[516]))));
  EXPECT_TRUE(scan.rangeLimit());
  EXPECT_EQ(scan.s.unach.v, u[516] - scanStep);
  EXPECT_EQ(scan.s.ukon.v, u[516]);
  EXPECT_LT(scan.s.fLo.v, 0.0);
  EXPECT_GT(scan.s.fHi.v, 0.0);
  EXPECT_EQ(scan.rf.evaluations, 517u);
}

TEST(ScanBracket, ExactZeroAtAGridPointIsNoSignChange) {
  const auto u = Grid();
  ModelState s = PotassiumOnly(1.0, std::exp(u[300]));
  // The zero must be exact in doubles: a tiny residue of either sign would make a sign change
  // beside u300.
  ASSERT_EQ(CurrentBalance(s, u[300]).v, 0.0);
  Scan scan(s);
  EXPECT_TRUE(scan.rangeLimit());
}

TEST(ScanBracket, OneSignThroughoutIsARangeLimitAfter516Passes) {
  ModelState pumpsOnly = testing::TypicalCell();
  pumpsOnly.pna = pumpsOnly.pk = pumpsOnly.pl = pumpsOnly.pcl = 0.0;
  // The first two zeros lie at -7.0, below the grid, and at 0.3, above the limit; pumps alone give
  // one sign. The count is u0 plus 516 passes.
  for (const ModelState& s : {PotassiumOnly(1.0, std::exp(-7.0)), PotassiumOnly(1.0, std::exp(0.3)), pumpsOnly}) {
    Scan scan(s);
    EXPECT_TRUE(scan.rangeLimit());
    EXPECT_EQ(scan.rf.evaluations, 517u);
    }
}

TEST(ScanBracket, GammaZeroFaultsAtTheFirstPoint) {
  ModelState s = testing::TypicalCell();
  s.gamma = 0.0;
  ModelState copy = s;
  RootFinderState rf;
  EXPECT_EQ(testing::FaultOf([&] { return ScanBracket(copy, rf); }), kDivisionByZero);
  // The evaluation that faults is counted too.
  EXPECT_EQ(rf.evaluations, 1u);
}

}  // namespace
}  // namespace cell
