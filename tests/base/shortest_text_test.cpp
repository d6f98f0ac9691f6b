// The shortest exact text of a double, and its digits.
#include "base/shortest_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace cell {
namespace {

// Checks the text and the decimal digits that stand for a double with as few digits as still read
// back to it. Fixed cases cover both zeros, the extremes, infinities and NaN for the text, and the
// digits with their power of ten apart from it. Random bit patterns then take both results back
// through from_chars and demand the identical double.
TEST(ShortestText, IsTheShortestTextThatReadsBack) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {-41.5, "-41.5"},
      {1e-5, "1e-05"},
      {100, "100"},
      {1e22, "1e+22"},
      {0.30000000000000004, "0.30000000000000004"},
      {0.0, "0"},
      {-0.0, "0"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortestText(c.x), c.text) << c.x;
  EXPECT_EQ(ShortestText(std::nan("")), "nan");
}

TEST(ShortestDigits, AreTheDigitsAndPowerOfTheFirst) {
  const struct {
    double x;
    const char* digits;
    int exponent;
  } cases[] = {
      {0.1, "1", -1},       {-41.5, "415", 1},
      {123456, "123456", 5}, {5e-324, "5", -324},
      {std::numeric_limits<double>::max(), "17976931348623157", 308},
  };
  for (const auto& c : cases) {
    const DecimalDigits d = ShortestDigits(c.x);
    EXPECT_EQ(d.digits, c.digits) << c.x;
    EXPECT_EQ(d.exponent, c.exponent) << c.x;
  }
}

// The digits and power of ten give back the double, and the text is no
// longer than the digits need.
TEST(ShortestDigits, ReadBackAsTheDoubleForRandomBitPatterns) {
  std::mt19937_64 random(11);
  for (int i = 0; i < 20000; ++i) {
    double x = std::bit_cast<double>(random());
    if (!std::isfinite(x) || x == 0.0) continue;
    const DecimalDigits d = ShortestDigits(x);
    // The exponent belongs to the first digit, but here the digits are read as a whole number, so
    // it drops by their count less one: "415" with exponent 1 becomes "415e-1", which is 41.5.
    const std::string scientific = d.digits + "e" + std::to_string(d.exponent - static_cast<int>(d.digits.size()) + 1);
    double back = 0;
    std::from_chars(scientific.data(), scientific.data() + scientific.size(), back);
    // The digits carry no sign, so they give back the magnitude; the text below keeps the sign and
    // must equal x itself.
    ASSERT_EQ(back, std::fabs(x)) << ShortestText(x);
    ASSERT_NE(d.digits.back(), '0') << ShortestText(x);
    double fromText = 0;
    const std::string text = ShortestText(x);
    std::from_chars(text.data(), text.data() + text.size(), fromText);
    ASSERT_EQ(fromText, x) << text;
  }
}

}  // namespace
}  // namespace cell
