// Points of a sweep: the cartesian product, its numbering, shards.
#include "sweep/sweep_plan.h"

#include <gtest/gtest.h>

#include <set>

#include "sweep/design.h"
#include "sweep/point_run.h"
#include "base/usage_error.h"

namespace cell::sweep {
namespace {

// The point number is read as mixed-radix digits, the last vary being the lowest: with sizes 2, 3
// and 2, point 7 = 1*6 + 0*2 + 1 gives the indices 1, 0, 1.
TEST(SweepPlan, NumbersPointsWithTheLastVaryFastest) {
  const SweepPlan plan = BuildPlan({"beta=1,2", "inkcc=10,20,30", "hp=5,6"});
  ASSERT_EQ(PointCount(plan), 12u);
  EXPECT_EQ(ValueIndices(plan, 0), (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(ValueIndices(plan, 1), (std::vector<std::size_t>{0, 0, 1}));
  EXPECT_EQ(ValueIndices(plan, 2), (std::vector<std::size_t>{0, 1, 0}));
  EXPECT_EQ(ValueIndices(plan, 7), (std::vector<std::size_t>{1, 0, 1}));
  EXPECT_EQ(ValueIndices(plan, 11), (std::vector<std::size_t>{1, 2, 1}));
  // Every combination exactly once.
  std::set<std::vector<std::size_t>> seen;
  for (std::uint64_t p = 0; p < 12; ++p) seen.insert(ValueIndices(plan, p));
  EXPECT_EQ(seen.size(), 12u);
}

TEST(SweepPlan, PointParametersReplaceTheVariedValuesAndNoteThemInTheTitle) {
  ParameterSet base;
  base.title = "cell balance run";
  // Distinct values in every slot, so that a value written to the wrong parameter shows.
  for (std::size_t i = 0; i < kParameterCount; ++i) base.values[i] = static_cast<double>(i + 1);
  const Design design(DesignOptions{{"beta=0.5,0.25", "hp=7,9"}, {}, {}, {}, {}, {}});

  // Point 3 of the 2 x 2 grid has indices 1, 1: the second value of both varies.
  const ParameterSet p = PointParameterSet(base, design, 3);
  EXPECT_EQ(p.title, "cell balance run [point 3: beta=0.25 hp=9]");
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const double expected = i == 11 ? 0.25 : i == kHpIndex ? 9.0 : base.values[i];
    EXPECT_EQ(p.values[i], expected) << kParameters[i].name;
  }
  // An empty base title must leave no space before the bracket.
  base.title.clear();
  EXPECT_EQ(PointParameterSet(base, Design(DesignOptions{}), 0).title, "[point 0]");
}

// The empty product is 1: the base parameters alone still make a run.
TEST(SweepPlan, NothingVariedIsOnePoint) { EXPECT_EQ(PointCount(BuildPlan({})), 1u); }

TEST(SweepPlan, RefusesBadVaries) {
  // In turn: an unknown name, no values, no name, wrong case, and a range of zero values.
  for (const char* vary : {"bta=1,2", "beta", "=1", "BETA=1", "beta=1:2:0"}) {
    EXPECT_THROW(BuildPlan({vary}), UsageError) << vary;
  }
  EXPECT_THROW(BuildPlan({"beta=1", "beta=2"}), UsageError);
  // 10000 x 10001 points is over the limit, 10000 x 10000 is not.
  EXPECT_NO_THROW(BuildPlan({"beta=1:2:10000", "pk=1:2:10000"}));
  EXPECT_THROW(BuildPlan({"beta=1:2:10000", "pk=1:2:10001"}), UsageError);
}

TEST(Shard, ShardsPartitionThePoints) {
  // The totals include zero, and 20 shards exceed every total, so empty shards are covered too.
  for (std::uint64_t total : {0u, 1u, 7u, 15u, 16u}) {
    for (std::uint64_t count : {1u, 2u, 3u, 5u, 20u}) {
      std::vector<int> covered(total, 0);
      for (std::uint64_t index = 0; index < count; ++index) {
        const Shard shard{index, count};
        for (std::uint64_t k = 0; k < ShardSize(total, shard); ++k) {
          // Shards interleave: of 7 points, shard 1 of 3 holds 1 and 4. The assertion below also
          // guards the index into covered.
          const std::uint64_t point = ShardPoint(shard, k);
          ASSERT_LT(point, total);
          EXPECT_EQ(point % count, index);
          ++covered[point];
        }
      }
      // A 0 here would be a point no shard runs, a 2 one that two shards share.
      for (std::uint64_t p = 0; p < total; ++p) EXPECT_EQ(covered[p], 1) << total << " " << count << " " << p;
    }
  }
}

}  // namespace
}  // namespace cell::sweep
