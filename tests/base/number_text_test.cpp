// Number tokens of datap.txt and the fixed-point digit rule of resp.txt.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace cell {
namespace {

struct FormatCase {
  double x;
  int d;
  const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.x << ":" << c.d; }

class FormatFixedTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixedTest, WritesDigitsByTheRule) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatFixed(c.x, c.d), c.text) << "x=" << c.x << " d=" << c.d;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FormatFixedTest,
    ::testing::Values(
        // The examples of the rule.
        FormatCase{0.0, 2, "0.00"}, FormatCase{0.25, 1, "0.3"}, FormatCase{2.5, 0, "3"},
        FormatCase{-0.4, 0, "-0"}, FormatCase{-0.04, 1, "-0.0"}, FormatCase{9.96, 1, "10.0"},
        FormatCase{12.0, 1, "12.0"},
        // Exact halves round away from zero (printf rounds them to even).
        FormatCase{0.125, 2, "0.13"}, FormatCase{-2.5, 0, "-3"}, FormatCase{0.5, 0, "1"},
        FormatCase{1.5, 0, "2"},
        // Decided by the exact binary value: 0.15 is just below a half.
        FormatCase{0.15, 1, "0.1"}, FormatCase{0.35, 1, "0.3"}, FormatCase{1.005, 2, "1.00"},
        // A zero never has a minus sign, a negative that rounds to zero keeps it.
        FormatCase{-0.0, 2, "0.00"}, FormatCase{-1e-300, 4, "-0.0000"}, FormatCase{1e-300, 4, "0.0000"},
        // k = 0: only the first digit decides.
        FormatCase{0.05, 1, "0.1"}, FormatCase{0.049999, 1, "0.0"}, FormatCase{0.0005, 3, "0.001"},
        // At most 11 significant digits; the rest are zeros.
        FormatCase{123456789012.5, 2, "123456789010.00"}, FormatCase{1e100, 2,
            "10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.00"},
        FormatCase{0.123456789012345, 11, "0.12345678901"}, FormatCase{2.0 / 3.0, 11, "0.66666666667"},
        FormatCase{99999999999.6, 1, "100000000000.0"}, FormatCase{1.0 / 3.0, 5, "0.33333"},
        // d above 11 acts as 11.
        FormatCase{0.1, 15, "0.10000000000"},
        // Carry through several nines.
        FormatCase{0.99999, 4, "1.0000"}, FormatCase{-9.9996, 3, "-10.000"},
        // Subnormal and largest doubles are expanded exactly.
        FormatCase{5e-324, 0, "0"}));

TEST(FormatFixed, LargestDoubleKeepsElevenDigits) {
  EXPECT_EQ(FormatFixed(1.7976931348623157e308, 0), "17976931349" + std::string(298, '0'));
}

TEST(ExactDecimal, ExpandsBinaryValuesCompletely) {
  EXPECT_EQ(ExactDecimal(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(ExactDecimal(0.1).exponent, -1);
  EXPECT_EQ(ExactDecimal(1024.0).digits, "1024");
  EXPECT_EQ(ExactDecimal(1024.0).exponent, 3);
  EXPECT_EQ(ExactDecimal(std::ldexp(1.0, -1074)).exponent, -324);
}

// The expansion by schoolbook multi-precision arithmetic, m * 2^shift as
// m * 2^shift or m * 5^-shift / 10^-shift in base 10^9: what the program
// used before it let to_chars write the digits.
DecimalDigits SchoolbookExpansion(double x) {
  int binaryExponent = 0;
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(x), &binaryExponent), 53));
  int shift = binaryExponent - 53;
  std::vector<std::uint32_t> limbs;  // least significant first
  for (std::uint64_t rest = mantissa; rest != 0; rest /= 1000000000u) limbs.push_back(static_cast<std::uint32_t>(rest % 1000000000u));
  auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product % 1000000000u);
      carry = product / 1000000000u;
    }
    for (; carry != 0; carry /= 1000000000u) limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
  };
  for (int n = shift; n > 0; --n) multiply(2);
  for (int n = -shift; n > 0; --n) multiply(5);
  std::string text = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    text += std::string(9 - part.size(), '0') + part;
  }
  const int exponent = static_cast<int>(text.size()) - 1 - std::max(-shift, 0);
  text.erase(text.find_last_not_of('0') + 1);
  return {text, exponent};
}

// Random bit patterns of every magnitude, the extremes and the longest
// expansions (odd mantissas near the smallest normal).
TEST(ExactDecimal, AgreesWithSchoolbookExpansion) {
  std::mt19937_64 random(20261223);
  std::vector<double> values = {5e-324, 1.7976931348623157e308, 0x1p-1022, 0x1.fffffffffffffp-1022,
                                0x1.fffffffffffffp-1000, 1.0, 0.1, 123456789012.5, 9007199254740993.0};
  for (int i = 0; i < 3000; ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x) && x != 0.0) values.push_back(x);
    const double small = std::ldexp(static_cast<double>(random() >> 11 | 1), static_cast<int>(random() % 60) - 1126);
    if (small != 0.0) values.push_back(small);
  }
  for (double x : values) {
    const DecimalDigits expected = SchoolbookExpansion(x);
    const DecimalDigits got = ExactDecimal(x);
    ASSERT_EQ(got.digits, expected.digits) << x;
    ASSERT_EQ(got.exponent, expected.exponent) << x;
  }
}

// The first twelve digits are those of the full expansion, for values of
// every magnitude and for the short expansions of round binary values.
TEST(LeadingDecimalDigits, AreTheFirstDigitsOfTheExactExpansion) {
  std::mt19937_64 random(20261222);
  std::vector<double> values = {0.5, 140.0, 0.25, 1e100, 1e-300, 5e-324, 1.7976931348623157e308, 0.1, 0.15,
                                9.999999999999999e22, 0.9999999999999999, 123456789012.5, 2.0 / 3.0};
  for (int i = 0; i < 20000; ++i) {
    double x = std::bit_cast<double>(random());
    if (std::isfinite(x) && x != 0.0) values.push_back(x);
    // Values of moderate size with short and long binary expansions.
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 90));
    values.push_back(static_cast<double>(random() % 100000) / 1000.0);
  }
  for (double x : values) {
    if (x == 0.0) continue;
    const DecimalDigits full = ExactDecimal(x);
    for (int count : {1, 5, 12}) {
      std::string expected = full.digits.substr(0, static_cast<std::size_t>(count));
      expected.erase(expected.find_last_not_of('0') + 1);
      const DecimalDigits leading = LeadingDecimalDigits(x, count);
      ASSERT_EQ(leading.digits, expected) << x << " " << count;
      ASSERT_EQ(leading.exponent, full.exponent) << x;
    }
  }
}

// The rule agrees with correct rounding wherever the digits are not an exact
// half and fewer than 12 significant digits are asked for.
TEST(FormatFixed, AgreesWithPrintfAwayFromTies) {
  const double values[] = {3.14159, -2.71828, 140.0, 0.0284, 73.68421052631578, -0.7708, 1.6612, 1e-5, 48.2};
  for (double x : values) {
    for (int d = 0; d <= 5; ++d) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%.*f", d, x);
      EXPECT_EQ(FormatFixed(x, d), expected) << x << " " << d;
    }
  }
}

// The integer path against the digit path: exact halves j / 2^(d+1) (j odd)
// and their neighbours, the edge where |x| * 10^d reaches 1E11 (from there on
// only the digit path applies), and random values of every size.
TEST(FormatFixed, IntegerPathAgreesWithDigitPath) {
  std::mt19937_64 random(20261224);
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 0x1p-1022, 0.5, 1.5, 2.5, 0.125, 0.05, 0.15, 1.005};
  auto withNeighbours = [&](double x) {
    for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  };
  for (int d = 0; d <= 11; ++d) {
    const double edge = std::pow(10.0, 11 - d);  // |x| * 10^d = 1E11
    withNeighbours(edge);
    withNeighbours(edge - std::pow(10.0, -d) / 2);  // rounds up to 1E11
    for (int i = 0; i < 300; ++i) {
      // j / 2^(d+1) times 10^d is j * 5^d / 2, an odd number of halves.
      const std::uint64_t below = (std::uint64_t{2} << d) * static_cast<std::uint64_t>(edge);
      withNeighbours(std::ldexp(static_cast<double>(random() % below | 1), -(d + 1)));
      withNeighbours(std::ldexp(static_cast<double>(random() % 2000 | 1), -(d + 1)));
    }
  }
  for (int i = 0; i < 20000; ++i) {
    const double x = std::bit_cast<double>(random());
    if (std::isfinite(x)) values.push_back(x);
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 130) - 110));
  }
  for (double x : values) {
    for (int d = -1; d <= 12; ++d) {
      const std::optional<std::string> byInteger = FormatFixedByInteger(x, d);
      const int places = std::clamp(d, 0, 11);
      const bool cutAt11 = std::fabs(x) * std::pow(10.0, places) >= 1e11 * (1 - 1e-15);
      if (!byInteger) {
        ASSERT_TRUE(cutAt11) << x << " " << d;
        continue;
      }
      ASSERT_EQ(*byInteger, FormatFixedByDigits(x, d)) << x << " " << d;
      ASSERT_EQ(FormatFixed(x, d), *byInteger);
    }
  }
  EXPECT_FALSE(FormatFixedByInteger(1e11, 0));
  EXPECT_FALSE(FormatFixedByInteger(1e10, 1));
  EXPECT_EQ(FormatFixedByInteger(std::nextafter(1e10, 0.0), 1), "10000000000.0");
  EXPECT_EQ(FormatFixedByInteger(99999999999.5, 0), "100000000000");
}

struct RealToken {
  const char* token;
  std::optional<double> value;  // nullopt: invalid number
};

void PrintTo(const RealToken& c, std::ostream* os) { *os << '"' << c.token << '"'; }

class RealTokenTest : public ::testing::TestWithParam<RealToken> {};

TEST_P(RealTokenTest, ParsesByTheGrammar) {
  const RealToken& c = GetParam();
  auto value = ParseRealToken(c.token);
  ASSERT_EQ(value.has_value(), c.value.has_value()) << c.token;
  if (value) {
    EXPECT_EQ(*value, *c.value) << c.token;
    EXPECT_FALSE(std::signbit(*value) && *value == 0.0) << c.token << " reads as -0";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, RealTokenTest,
    ::testing::Values(RealToken{"1.5E2", 150.0}, RealToken{"1.5e+2", 150.0}, RealToken{".5", 0.5},
                      RealToken{"5.", 5.0}, RealToken{"-.5", -0.5}, RealToken{"+3", 3.0},
                      RealToken{"1E-63", 1e-63}, RealToken{".", 0.0}, RealToken{"-0", 0.0},
                      RealToken{"-0.0e5", 0.0}, RealToken{"0.1", 0.1}, RealToken{"8.518e-06", 8.518e-06},
                      RealToken{"1E$A", 1e10}, RealToken{"2e-$3F", 2e-63}, RealToken{"1e63", 1e63},
                      RealToken{"10000000000000000000000000000000000000E63", 1e100},
                      // Many digits are rounded once, to the nearest double.
                      RealToken{"0.1000000000000000055511151231257827021181583404541015625", 0.1},
                      RealToken{"9007199254740993", 9007199254740992.0},
                      RealToken{"9007199254740993.0000000000000000001", 9007199254740994.0}));

INSTANTIATE_TEST_SUITE_P(
    Rejected, RealTokenTest,
    ::testing::Values(RealToken{"1,5", std::nullopt}, RealToken{"1.5E", std::nullopt},
                      RealToken{"E5", std::nullopt}, RealToken{"1e64", std::nullopt},
                      RealToken{"--5", std::nullopt}, RealToken{"1.5.2", std::nullopt},
                      RealToken{"+", std::nullopt}, RealToken{"-", std::nullopt}, RealToken{"1e-64", std::nullopt},
                      RealToken{"inf", std::nullopt}, RealToken{"nan", std::nullopt},
                      RealToken{"0x10", std::nullopt}, RealToken{"1e1.5", std::nullopt},
                      RealToken{"$10", std::nullopt}, RealToken{"1E+", std::nullopt}));

struct IntegerToken {
  const char* token;
  std::optional<std::int32_t> value;
};

void PrintTo(const IntegerToken& c, std::ostream* os) { *os << '"' << c.token << '"'; }

class IntegerTokenTest : public ::testing::TestWithParam<IntegerToken> {};

TEST_P(IntegerTokenTest, ParsesByTheGrammar) {
  EXPECT_EQ(ParseIntegerToken(GetParam().token), GetParam().value) << GetParam().token;
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, IntegerTokenTest,
    ::testing::Values(IntegerToken{"12", 12}, IntegerToken{"+12", 12}, IntegerToken{"-3", -3},
                      IntegerToken{"$1F", 31}, IntegerToken{"$1f", 31}, IntegerToken{"-$10", -16},
                      IntegerToken{"2147483647", 2147483647}, IntegerToken{"-2147483648", INT32_MIN},
                      IntegerToken{"$FFFFFFFF", -1}, IntegerToken{"$80000000", INT32_MIN},
                      IntegerToken{"2147483648", std::nullopt}, IntegerToken{"-2147483649", std::nullopt},
                      IntegerToken{"$100000000", std::nullopt}, IntegerToken{"5.0", std::nullopt},
                      IntegerToken{"1e1", std::nullopt}, IntegerToken{"$", std::nullopt},
                      IntegerToken{"-", std::nullopt}, IntegerToken{"$G", std::nullopt},
                      IntegerToken{"12a", std::nullopt}, IntegerToken{"", std::nullopt}));

}  // namespace
}  // namespace cell
