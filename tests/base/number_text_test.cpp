// Number tokens of datap.txt and the fixed-point digit rule of resp.txt.
#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdio>
#include <random>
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
