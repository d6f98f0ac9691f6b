// ExpInRange against std::exp, in a program linked as cellbalance is
// (statically), where it calls the C library's inner exponential: the same
// bits for every argument of the range it is given, and beyond it.
#include "solver/exp_in_range.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

TEST(ExpInRange, CallsTheInnerExponentialInAStaticLink) {
  EXPECT_TRUE(cell::ExpInRangeSkipsWrapper());
}

TEST(ExpInRange, GivesTheBitsOfStdExp) {
  auto same = [](double x) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(cell::ExpInRange(x)), std::bit_cast<std::uint64_t>(std::exp(x))) << x;
  };
  // The potential search's range, densely, by the scan's own additions.
  for (double x = -6.5; x < 0.25; x += 0.013) same(x);
  for (double x = -7.0; x < 0.3; x += 1.0 / 65536.0) same(x);
  // Far beyond it, down to the ends of the range of doubles.
  for (double x = -745.2; x < 709.8; x += 0.37) same(x);
  for (double x : {0.0, -0.0, 0x1p-1074, -0x1p-60, 0x1p-30, 1.0, 709.78, -708.39}) same(x);
}

}  // namespace
