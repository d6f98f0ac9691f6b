// The one rule for whole and finite numbers of every companion program,
// and -j, which every program reads with it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "base/command_line.h"
#include "base/plain_number.h"

namespace {

// Pins down which texts count as whole or finite numbers, and the words a refused option value
// gets. The two parsers answer with an empty optional for anything that is not entirely a number
// in range, including text with spaces around it. On top of them, WholeNumberProblem returns a
// message, empty when the value is fine, and JobsOption returns the count or throws UsageError
// with that same wording.
TEST(PlainNumber, WholeNumbers) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},  // 2^64
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++7", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"1e3", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7x", std::nullopt},
      {"٣", std::nullopt},  // a digit of another script
  };
  for (const auto& c : cases) EXPECT_EQ(cell::ParseWholeNumber(c.text), c.value) << "'" << c.text << "'";
}

// Values out of range are refused at both ends, not turned into infinity or zero: 1e400 is too
// large and 1e-400 too small, while 4.9e-324, which reads as the smallest subnormal, is taken.
TEST(PlainNumber, FiniteNumbers) {
  const struct {
    const char* text;
    std::optional<double> value;
  } cases[] = {
      {"0", 0.0},          {"1.5", 1.5},       {"+1e-3", 1e-3},    {"-2.5", -2.5},     {".5", 0.5},
      {"5.", 5.0},         {"-.5", -0.5},      {"1E+3", 1000.0},   {"2e-70", 2e-70},   {"0.1", 0.1},
      {"1e308", 1e308},    {"4.9e-324", 4.9e-324},
      {"", std::nullopt},  {".", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"1e", std::nullopt},
      {"1e+", std::nullopt}, {"e5", std::nullopt}, {"inf", std::nullopt}, {"-infinity", std::nullopt},
      {"nan", std::nullopt}, {"0x1p3", std::nullopt}, {"1,5", std::nullopt}, {"++1", std::nullopt},
      {"+-1", std::nullopt}, {"1.5.2", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"1e400", std::nullopt}, {"-1e400", std::nullopt}, {"1e-400", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cell::ParseFiniteNumber(c.text), c.value) << "'" << c.text << "'";
  // The sign of a negative zero is kept.
  EXPECT_TRUE(std::signbit(*cell::ParseFiniteNumber("-0")));
}

// -j is a whole number from 1 to 4096 in every program, with one message.
TEST(PlainNumber, JobsAndOtherCountsShareOneRuleAndOneMessage) {
  const struct {
    const char* text;
    std::optional<unsigned> jobs;
  } cases[] = {
      {"1", 1u}, {"+3", 3u}, {"4096", 4096u}, {"0", std::nullopt}, {"4097", std::nullopt},
      {"-2", std::nullopt}, {"2.0", std::nullopt}, {"", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.jobs) {
      EXPECT_EQ(cell::JobsOption(c.text), *c.jobs) << c.text;
      EXPECT_EQ(cell::WholeNumberProblem("-j", c.text, 1, cell::kMaxJobs), "") << c.text;
    } else {
      // JobsOption must leave by the exception; reaching the line after the call records a
      // failure, and the loop still goes on to the other cases.
      try {
        cell::JobsOption(c.text);
        ADD_FAILURE() << c.text << " was taken";
      } catch (const cell::UsageError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("-j needs a whole number from 1 to 4096, not '") + c.text + "'");
      }
    }
  }
  // With the largest 64-bit value as upper limit the message names only the lower one, as "at
  // least 0" instead of a range.
  EXPECT_EQ(cell::WholeNumberProblem("--seed", "-1", 0, UINT64_MAX), "--seed needs a whole number of at least 0, not '-1'");
  // A long value is cut in the message: of 70 nines the first 60 are shown, then "..." inside the
  // quotes, without a byte count.
  EXPECT_EQ(cell::WholeNumberProblem("--bootstrap", std::string(70, '9'), 1, 100000),
            "--bootstrap needs a whole number from 1 to 100000, not '" + std::string(60, '9') + "...'");
}

}  // namespace
