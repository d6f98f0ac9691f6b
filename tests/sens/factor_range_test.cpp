/*
 * Checks how a unit coordinate maps to a factor's value, at both ends of linear and logarithmic
 * ranges and inside them.
 */
#include "sens/factor_range.h"

#include <gtest/gtest.h>

namespace cell::sens {
namespace {

TEST(FactorRange, EndsAreExactAndLogRangesSpreadTheExponent) {
  struct Case {
    FactorRange range;
    double u, expected;
  };
  const std::vector<Case> cases = {
      {{"x", 0.1, 0.3, false}, 0.0, 0.1},   {{"x", 0.1, 0.3, false}, 1.0, 0.3},
      {{"x", -2.0, 6.0, false}, 0.25, 0.0}, {{"x", 1e-9, 1e-5, true}, 0.0, 1e-9},
      {{"x", 1e-9, 1e-5, true}, 1.0, 1e-5}, {{"x", 1e-9, 1e-5, true}, 0.5, 1e-7},
  };
  // The tolerance scales with the expected value, so 0.0 must come out exactly, as -2 + 0.25 * 8.
  for (const Case& c : cases) EXPECT_NEAR(FactorValue(c.range, c.u), c.expected, 1e-15 * c.expected) << c.u;
  EXPECT_EQ(FactorValue({"x", 0.1, 0.3, false}, 1.0), 0.3);
}

}  // namespace
}  // namespace cell::sens
