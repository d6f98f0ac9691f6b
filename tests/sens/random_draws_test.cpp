#include "sens/random_draws.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace cell::sens {
namespace {

TEST(RandomDraws, TheGeneratorIsTheOneTheStandardFixes) {
  // The standard's required value for the 10000th draw of a default-seeded
  // std::mt19937_64: the draws, and so every design and interval, are the
  // same with every library.
  std::mt19937_64 g;
  g.discard(9999);
  EXPECT_EQ(g(), 9981545732273789042u);
}

TEST(RandomDraws, StreamsDependOnSeedPurposeAndIndexOnly) {
  auto first = [](std::uint64_t seed, DrawPurpose purpose, std::uint64_t index) {
    return StreamGenerator(seed, purpose, index)();
  };
  EXPECT_EQ(first(7, DrawPurpose::kBootstrap, 3), first(7, DrawPurpose::kBootstrap, 3));
  EXPECT_NE(first(7, DrawPurpose::kBootstrap, 3), first(7, DrawPurpose::kBootstrap, 4));
  EXPECT_NE(first(7, DrawPurpose::kBootstrap, 3), first(8, DrawPurpose::kBootstrap, 3));
  EXPECT_NE(first(7, DrawPurpose::kBootstrap, 3), first(7, DrawPurpose::kTrajectory, 3));
}

TEST(RandomDraws, UniformBelowCoversItsRangeEvenly) {
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // n = 1 and a power of two reject nothing; 3 and 2^63 + 1 reject the
  // incomplete block at the top (half of all draws for the last one).
  for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{8},
                                top / 2 + 2}) {
    std::mt19937_64 g(42);
    for (int i = 0; i < 2000; ++i) ASSERT_LT(UniformBelow(g, n), n) << n;
  }
  std::mt19937_64 g(1);
  std::vector<int> counts(6);
  const int draws = 60000;
  for (int i = 0; i < draws; ++i) ++counts[UniformBelow(g, 6)];
  for (const int c : counts) EXPECT_NEAR(c, draws / 6, 5 * 91);  // 5 standard deviations
}

TEST(RandomDraws, QuantilesInterpolateBetweenOrderStatistics) {
  struct Case {
    std::vector<double> values;
    double p, expected;
  };
  const std::vector<Case> cases = {
      {{4, 1, 3, 2}, 0.0, 1.0}, {{4, 1, 3, 2}, 1.0, 4.0}, {{4, 1, 3, 2}, 0.5, 2.5},
      {{4, 1, 3, 2}, 0.25, 1.75}, {{5}, 0.975, 5.0},
  };
  for (Case c : cases) EXPECT_DOUBLE_EQ(Quantile(c.values, c.p), c.expected) << c.p;

  std::vector<double> replicates;
  for (int i = 0; i <= 1000; ++i) replicates.push_back(1000 - i);
  const Interval interval = PercentileInterval(replicates);
  EXPECT_DOUBLE_EQ(interval.low, 25.0);
  EXPECT_DOUBLE_EQ(interval.high, 975.0);
}

}  // namespace
}  // namespace cell::sens
