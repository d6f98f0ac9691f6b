/*
 * Tests Morris screening in two stages. The design tests look at the unit points directly: how a
 * trajectory steps over the grid and what its place depends on. The index tests evaluate a
 * function with known effects through RunAll and hand the values, in run order, to Analyze. With k
 * factors a trajectory takes k + 1 consecutive runs, and the run numbers used here rest on that.
 */
#include "sens/morris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sens/known_functions.h"
#include "sens/study.h"

namespace cell::sens {
namespace {

using testing::RunAll;

TEST(MorrisDesign, EachStepMovesOneFactorByDeltaOnTheGrid) {
  for (const unsigned levels : {2u, 4u, 6u}) {
    const MorrisDesign design{5, 20, levels, 11};
    // The step is 1 for 2 levels, 2/3 for 4 and 0.6 for 6, which is levels / 2 whole grid
    // intervals.
    const double delta = levels / (2.0 * (levels - 1));
    MorrisPoints points(design);
    for (std::uint64_t r = 0; r < design.trajectories; ++r) {
      std::vector<int> moved(5);
      std::vector<double> before = points.UnitPoint(r * 6);
      for (const double x : before) {
        const double level = x * (levels - 1);
        EXPECT_EQ(level, std::round(level));
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, 1.0);
      }
      for (std::uint64_t s = 1; s <= 5; ++s) {
        const std::vector<double> after = points.UnitPoint(r * 6 + s);
        int changed = 0;
        for (std::size_t i = 0; i < 5; ++i) {
          // Coordinates that do not move must stay bit for bit the same, or a rounding difference
          // would count as a second move.
          if (after[i] == before[i]) continue;
          ++changed;
          ++moved[i];
          EXPECT_NEAR(std::fabs(after[i] - before[i]), delta, 1e-15);
        }
        EXPECT_EQ(changed, 1);
        before = after;
      }
      EXPECT_EQ(moved, std::vector<int>(5, 1));
    }
  }
}

TEST(MorrisDesign, TrajectoriesDependOnSeedAndNumberOnly) {
  const MorrisDesign design{4, 10, 4, 5};
  MorrisPoints forward(design), backward(design);
  std::vector<std::vector<double>> a, b(RunCount(design));
  for (std::uint64_t run = 0; run < RunCount(design); ++run) a.push_back(forward.UnitPoint(run));
  // Testing before decrementing lets the unsigned counter handle run 0 and then stop. b is sized
  // beforehand because it fills from the back.
  for (std::uint64_t run = RunCount(design); run-- > 0;) b[run] = backward.UnitPoint(run);
  EXPECT_EQ(a, b);
  MorrisDesign other = design;
  other.seed = 6;
  EXPECT_NE(MorrisPoints(other).UnitPoint(0), a[0]);
}

Study MorrisStudy(std::size_t k, std::uint64_t r) { return {Method::kMorris, r, 4, 99, testing::UnitRanges(k)}; }

TEST(MorrisIndices, LinearFunctionGivesItsCoefficientsAndNoSpread) {
  // f = 10 x1 - 5 x2 + 2 x3 + 0 x4 + 3 x1 x2: every elementary effect of x3
  // and x4 is exact, those of x1 and x2 vary with the other one.
  const Study study = MorrisStudy(4, 40);
  const auto values = RunAll(study, [](const auto& x) { return 10 * x[0] - 5 * x[1] + 2 * x[2] + 3 * x[0] * x[1]; });
  const auto result = std::get<MorrisResult>(Analyze(study, values, 4));
  ASSERT_EQ(result.indices.size(), 4u);
  EXPECT_NEAR(result.indices[2].muStar, 2.0, 1e-12);
  EXPECT_NEAR(result.indices[2].mu, 2.0, 1e-12);
  EXPECT_NEAR(result.indices[2].sigma, 0.0, 1e-12);
  EXPECT_NEAR(result.indices[3].muStar, 0.0, 1e-12);
  EXPECT_NEAR(result.indices[3].sigmaInterval.high, 0.0, 1e-12);
  // x1's effect is 10 + 3 x2 with x2 in [0, 1], x2's is -5 + 3 x1.
  EXPECT_GE(result.indices[0].muStar, 10.0);
  EXPECT_LE(result.indices[0].muStar, 13.0);
  EXPECT_GT(result.indices[0].sigma, 0.5);
  // x2's effect lies between -5 and -2: muStar averages absolute values and so falls in [2, 5],
  // while mu keeps the sign.
  EXPECT_GE(result.indices[1].muStar, 2.0);
  EXPECT_LE(result.indices[1].muStar, 5.0);
  EXPECT_LT(result.indices[1].mu, 0.0);
  for (const MorrisIndex& x : result.indices) {
    // Where the effects agree up to rounding, as x3's do, the interval has almost no width and the
    // estimate may miss it by a rounding error.
    EXPECT_LE(x.muStarInterval.low, x.muStar + 1e-12);
    EXPECT_GE(x.muStarInterval.high, x.muStar - 1e-12);
  }
}

TEST(MorrisIndices, SobolGFunctionRanksByItsCoefficients) {
  // The smaller a_i, the more x_i matters.
  const std::vector<double> a = {0, 1, 4.5, 9, 99};
  const Study study = MorrisStudy(a.size(), 50);
  const auto values = RunAll(study, [&](const auto& x) { return testing::SobolG(x, a); });
  const auto result = std::get<MorrisResult>(Analyze(study, values, 4));
  for (std::size_t i = 0; i + 1 < a.size(); ++i) {
    EXPECT_GT(result.indices[i].muStar, result.indices[i + 1].muStar) << i;
  }
  // x5 barely moves the function; its interval stays below x1's.
  EXPECT_LT(result.indices[4].muStarInterval.high, result.indices[0].muStarInterval.low);
}

TEST(MorrisIndices, ATrajectoryWithAMissingRunIsDroppedWhole) {
  const Study study = MorrisStudy(3, 10);
  auto values = RunAll(study, [](const auto& x) { return x[0] + 2 * x[1] * x[2]; });
  // Three factors give 4 runs per trajectory, so this is run 2 of trajectory 4, index 18.
  values[4 * 4 + 2].reset();
  const auto dropped = std::get<MorrisResult>(Analyze(study, values, 1, 100));
  EXPECT_EQ(dropped.dropped, 1u);
  // Runs 0 and 1 of that trajectory both have values, so using the trajectory in part would carry
  // this huge number into an elementary effect.
  values[4 * 4 + 0] = 1e9;
  const auto changed = std::get<MorrisResult>(Analyze(study, values, 3, 100));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(changed.indices[i].muStar, dropped.indices[i].muStar);
    EXPECT_EQ(changed.indices[i].sigmaInterval.high, dropped.indices[i].sigmaInterval.high);
  }
}

}  // namespace
}  // namespace cell::sens
