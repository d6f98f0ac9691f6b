// The SPEC grammar of --vary NAME=SPEC: what each form gives, what is refused.
#include "sweep/vary_values.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "sweep/parameters.h"
#include "base/usage_error.h"

namespace cell::sweep {
namespace {

// One accepted SPEC. `name` is looked up with ParameterIndex, `text` goes to ParseVaryValues, and
// `values` is the complete expected result in order. The name matters because the rules differ by
// parameter: fractions pass for beta but are refused for hp.
struct VaryCase {
  const char* name;
  const char* text;
  std::vector<double> values;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// VaryCase; without it a failing case would be shown as raw bytes instead of name=text.
void PrintTo(const VaryCase& c, std::ostream* os) { *os << c.name << "=" << c.text; }

class VaryValuesTest : public ::testing::TestWithParam<VaryCase> {};

TEST_P(VaryValuesTest, GivesTheseValues) {
  const VaryCase& c = GetParam();
  // The lookup result is dereferenced unchecked, so a name in the table must be one that
  // ParameterIndex knows.
  const std::vector<double> values = ParseVaryValues(c.text, *ParameterIndex(c.name));
  // A fatal check, because the loop below indexes c.values by the size of the parsed result and
  // could otherwise run past its end.
  ASSERT_EQ(values.size(), c.values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Exact comparison with no tolerance. For 0.1:0.5:5 the third value must be the double 0.3;
    // plain 0.1 + 0.2 gives 0.30000000000000004 and would fail.
    EXPECT_EQ(values[i], c.values[i]) << "value " << i;
    // -0.0 == 0.0 holds, so the comparison above cannot see the sign; the item -0 in the pna list
    // must come back as positive zero.
    EXPECT_FALSE(std::signbit(values[i]) && values[i] == 0.0) << "negative zero at " << i;
  }
}

// The expected numbers follow from N - 1 steps between the ends: 50:40:3 steps by (40 - 50) / 2 =
// -5, and 1:100:5:log multiplies by 100^(1/4), about 3.162, so every second value is a power of
// ten. The 18-digit FROM shows that ends skip the rounding: at 15 digits it would become
// 0.123456789012346.
INSTANTIATE_TEST_SUITE_P(
    Forms, VaryValuesTest,
    ::testing::Values(
        // Lists: in order, repeats kept, C-style numbers with signs and exponents.
        VaryCase{"beta", "0.039", {0.039}}, VaryCase{"beta", "3,1,2,1", {3, 1, 2, 1}},
        VaryCase{"pna", "+1.5,-.5,5.,2E-3,1e+2,-0", {1.5, -0.5, 5.0, 0.002, 100.0, 0.0}},
        VaryCase{"pk", "1e-100,1.5e100", {1e-100, 1.5e100}},
        // Linear ranges: ends exact, interior rounded to 15 digits, N = 1 gives FROM.
        VaryCase{"beta", "0.1:0.5:5", {0.1, 0.2, 0.3, 0.4, 0.5}},
        VaryCase{"B0", "50:40:3", {50, 45, 40}}, VaryCase{"kv", "-1:1:5", {-1, -0.5, 0, 0.5, 1}},
        VaryCase{"beta", "0.123456789012345678:0.2:2", {0.123456789012345678, 0.2}},
        VaryCase{"beta", "7:9:1", {7}}, VaryCase{"beta", "2:2:3", {2, 2, 2}},
        VaryCase{"beta", "0:1:4", {0, 0.333333333333333, 0.666666666666667, 1}},
        // Log ranges: decades come out exact.
        VaryCase{"inkcc", "1e-9:1e-6:4:log", {1e-9, 1e-8, 1e-7, 1e-6}},
        VaryCase{"pk", "1:100:5:log", {1, 3.16227766016838, 10, 31.6227766016838, 100}},
        VaryCase{"pk", "100:1:3:log", {100, 10, 1}},
        // hp: integers, also from ranges that give integers.
        VaryCase{"hp", "1,20,-3,32767,-32768,1e2,5.0", {1, 20, -3, 32767, -32768, 100, 5}},
        VaryCase{"hp", "10:100:10", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        VaryCase{"hp", "1:1000:4:log", {1, 10, 100, 1000}}));

// One refused SPEC. A text may appear in several cases with different fragments: 1,,2 must yield a
// message holding both "malformed SPEC" and "a value is empty".
struct BadVaryCase {
  const char* name;
  const char* text;
  const char* message;  // a part of the one-line message
};

void PrintTo(const BadVaryCase& c, std::ostream* os) { *os << c.name << "=" << c.text; }

class BadVaryValuesTest : public ::testing::TestWithParam<BadVaryCase> {};

TEST_P(BadVaryValuesTest, IsRefusedNamingTheProblem) {
  const BadVaryCase& c = GetParam();
  const std::string message =
      cell::testing::ErrorMessage<UsageError>([&] { ParseVaryValues(c.text, *ParameterIndex(c.name)); });
  EXPECT_NE(message.find(c.message), std::string::npos) << message << "\nexpected: " << c.message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// Several cases sit on a boundary. 1:2:1000001 is one above the limit, and the 23-digit N, too
// large for a 64-bit integer, must still be reported as too many. In -1e308:1e308:3 both ends are
// finite, but their distance of 2e308 exceeds the largest double. For hp, 1:10:3 fails on its
// middle value 5.5, while 40000 is an integer but out of range.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadVaryValuesTest,
    ::testing::Values(
        BadVaryCase{"beta", "", "malformed SPEC"}, BadVaryCase{"beta", "1,,2", "malformed SPEC"},
        BadVaryCase{"beta", "1,2,", "malformed SPEC"}, BadVaryCase{"beta", "1.5.2", "malformed SPEC"},
        BadVaryCase{"beta", "1,5 ", "malformed SPEC"}, BadVaryCase{"beta", "abc", "malformed SPEC"},
        BadVaryCase{"beta", "inf", "malformed SPEC"}, BadVaryCase{"beta", "nan", "malformed SPEC"},
        BadVaryCase{"beta", "1e", "malformed SPEC"}, BadVaryCase{"beta", "1e400", "malformed SPEC"},
        BadVaryCase{"beta", "0x10", "malformed SPEC"}, BadVaryCase{"beta", "--5", "malformed SPEC"},
        BadVaryCase{"beta", "1:2", "malformed SPEC"}, BadVaryCase{"beta", "1:2:3:lin", "malformed SPEC"},
        BadVaryCase{"beta", "1:2:3:log:4", "malformed SPEC"}, BadVaryCase{"beta", "1:x:3", "malformed SPEC"},
        BadVaryCase{"beta", "1:2:2.5", "malformed SPEC"}, BadVaryCase{"beta", "1,2:3:4", "malformed SPEC"},
        BadVaryCase{"beta", "1:2:0", "N must be at least 1"}, BadVaryCase{"beta", "1:2:-4", "N must be at least 1"},
        BadVaryCase{"beta", "1:2:1000001", "more than 1,000,000"},
        BadVaryCase{"beta", "1:2:99999999999999999999999", "more than 1,000,000"},
        BadVaryCase{"beta", "0:1:3:log", "both ends above 0"}, BadVaryCase{"beta", "1:-1:3:log", "both ends above 0"},
        BadVaryCase{"beta", "-1e308:1e308:3", "too wide"},
        BadVaryCase{"hp", "2.5", "hp takes integers only"}, BadVaryCase{"hp", "1:10:3", "hp takes integers only"},
        BadVaryCase{"hp", "1:100:4:log", "hp takes integers only"}, BadVaryCase{"hp", "40000", "-32768..32767"},
        BadVaryCase{"pna", "1e-200", "at most 64 characters"},
        BadVaryCase{"pna", "1:1e200:3:log", "at most 64 characters"},
        // Blank and empty values are named as such, not as out-of-range numbers.
        BadVaryCase{"beta", "", "the SPEC after beta= is empty"},
        BadVaryCase{"beta", "1,,2", "a value is empty"}, BadVaryCase{"beta", "1,2,", "a value is empty"},
        BadVaryCase{"beta", ",1", "a value is empty"},
        BadVaryCase{"beta", "0.01, 0.02", "' 0.02' contains a blank"},
        BadVaryCase{"beta", " 1:2:3", "' 1' contains a blank"}, BadVaryCase{"beta", "1::3", "a value is empty"},
        BadVaryCase{"beta", "abc", "'abc' is not a number"}));

// The warning depends on a leading zero followed directly by another digit in a later item: 01
// after 0 triggers it, while 1, 0 and 0.02 do not.
TEST(VaryWarning, NamesAListItemThatLooksLikeTheTailOfADecimalComma) {
  const struct {
    const char* spec;
    const char* warning;  // empty: none
  } cases[] = {
      {"0,01", "'0,01' looks like a decimal comma, but a comma separates values: this is 0 and 01; for the number "
               "write 0.01"},
      {"0.02,0,039", "'0,039' looks like a decimal comma"},
      {"-1,05", "this is -1 and 05; for the number write -1.05"},
      {"0.5,05", "this is 0.5 and 05"},
      {"0,1,2", ""},
      {"0.01,0.02", ""},
      {"01,2", ""},  // a leading zero on the first value is no sign of a comma
      {"0,0", ""},
      {"0:0.05:5", ""},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> warning = VaryWarning(c.spec, *ParameterIndex("beta"));
    // An empty string marks a case that must give no warning. The dereference in the failure text
    // is evaluated only when the check fails, which is when a warning exists.
    if (*c.warning == '\0') {
      EXPECT_FALSE(warning) << c.spec << ": " << *warning;
    } else {
      // Fatal, since the checks below dereference the optional.
      ASSERT_TRUE(warning) << c.spec;
      EXPECT_TRUE(warning->starts_with(std::string("--vary beta=") + c.spec + ": ")) << *warning;
      EXPECT_NE(warning->find(c.warning), std::string::npos) << *warning;
      // Joining 0.5 and 05 with a point would give 0.5.05, which is no number, so the warning must
      // not suggest a replacement; -1,05 does get one, -1.05.
      if (c.spec == std::string("0.5,05")) {
        EXPECT_EQ(warning->find("write"), std::string::npos) << *warning;
      }
    }
  }
}

}  // namespace
}  // namespace cell::sweep
