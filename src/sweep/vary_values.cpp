/*
 * Turns the text of one SPEC into the values of a parameter and, separately, looks through a list
 * for a likely decimal comma. A colon anywhere in the text selects the range form; without one the
 * text is split at its commas. Both forms end in the same checks for the parameter, so a value
 * computed inside a range must pass them just as a typed one does. The functions share no state,
 * and the warning is worked out from the text alone, without parsing the values again.
 */
#include "sweep/vary_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/number_text.h"
#include "base/plain_number.h"
#include "base/quoted_token.h"
#include "base/shortest_text.h"
#include "base/split.h"
#include "sweep/parameter_file.h"
#include "sweep/parameters.h"
#include "base/usage_error.h"

namespace cell::sweep {

namespace {

// Interior points of a range are rounded to 15 significant digits, so that
// 0.1:0.5:5 gives 0.3 and not 0.30000000000000004.
double RoundTo15Digits(double x) {
  char text[32];
  // One digit before the point and 14 after it make 15. The longest result has 22 characters
  // (sign, digit, point, 14 digits, e, sign, three exponent digits), so the buffer cannot run out.
  auto [end, error] = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14);
  (void)error;
  // Starts as x because from_chars leaves its target alone when the result is out of range: the
  // largest double rounds up to 1.79769313486232e308, which no double holds, and is then returned
  // unrounded.
  double rounded = x;
  std::from_chars(text, end, rounded);
  return rounded;
}

// -0.0 == 0.0 holds, so a negative zero takes the first branch too and loses its sign.
double PositiveZero(double x) { return x == 0.0 ? 0.0 : x; }

std::string Quoted(std::string_view text) { return QuotedToken(text); }

// Why a SPEC field that is not a number is not one, in words a user
// recognises: an empty field or one with blanks in it says so.
std::string NotANumber(std::string_view field) {
  if (field.empty()) return "a value is empty (two commas in a row, or one at an end)";
  if (field.find_first_of(" \t") != std::string_view::npos) {
    return Quoted(field) + " contains a blank; write the values without blanks (0.01,0.02)";
  }
  return Quoted(field) + " is not a number within the range of doubles";
}

// The checks run from the shape of the text to its numbers, and the first that fails decides the
// message. N is bounded before any memory is reserved for the values.
std::vector<double> RangeValues(std::string_view text, const std::vector<std::string_view>& fields,
                                const std::string& name) {
  const bool log = fields.size() == 4;
  if (fields.size() != 3 && !(log && fields[3] == "log")) {
    throw UsageError("malformed SPEC " + Quoted(text) + " for " + name + ": a range is FROM:TO:N or FROM:TO:N:log");
  }
  const std::optional<double> from = ParseFiniteNumber(fields[0]);
  const std::optional<double> to = ParseFiniteNumber(fields[1]);
  // When both ends are bad, the message names FROM.
  if (!from || !to) {
    throw UsageError("malformed SPEC " + Quoted(text) + " for " + name + ": FROM and TO must be numbers, and " +
                     NotANumber(from ? fields[1] : fields[0]));
  }
  // N is a whole number; a negative one, or one too large for any count,
  // is named as such.
  const std::string_view countText = fields[2];
  // The sign is set aside so that -5 is told that N must be at least 1, not that it is no whole
  // number.
  const bool negative = countText.starts_with('-');
  const std::string_view digits = countText.substr(negative || countText.starts_with('+') ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) {
    throw UsageError("malformed SPEC " + Quoted(text) + " for " + name + ": N must be a whole number");
  }
  const std::optional<std::uint64_t> whole = ParseWholeNumber(negative ? digits : countText);
  if (negative || (whole && *whole < 1)) throw UsageError("N must be at least 1 in SPEC " + Quoted(text) + " for " + name);
  // Only digits are left by now, so a count that did not parse is reported as too many points.
  if (!whole || *whole > kMaxPoints) {
    throw UsageError("SPEC " + Quoted(text) + " for " + name + " gives more than 1,000,000 points");
  }
  const std::uint64_t count = *whole;
  if (log && (*from <= 0.0 || *to <= 0.0)) {
    throw UsageError("a log range needs both ends above 0, in SPEC " + Quoted(text) + " for " + name);
  }

  std::vector<double> values;
  values.reserve(count);
  const double lo = log ? std::log10(*from) : *from;
  const double hi = log ? std::log10(*to) : *to;
  const double width = hi - lo;
  // Two finite ends can lie further apart than a double can hold: -1e308:1e308:3 stops here.
  if (!std::isfinite(width)) throw UsageError("the range of SPEC " + Quoted(text) + " for " + name + " is too wide");
  const auto last = static_cast<double>(count - 1);
  for (std::uint64_t i = 0; i < count; ++i) {
    double v;
    // Testing the first index before the last matters for N = 1: FROM is taken and the division by
    // last, then 0, is never reached.
    if (i == 0) {
      v = *from;
    } else if (i == count - 1) {
      v = *to;
    } else {
      // For 1:100:3:log, lo is 0 and width 2, so i = 1 gives 2 * 1 / 2 = 1 and the value 10.
      const double at = lo + width * static_cast<double>(i) / last;
      v = RoundTo15Digits(log ? std::pow(10.0, at) : at);
    }
    values.push_back(PositiveZero(v));
  }
  return values;
}

}  // namespace

std::vector<double> ParseVaryValues(std::string_view text, std::size_t parameter) {
  const std::string name(kParameters[parameter].name);
  std::vector<double> values;
  if (text.empty()) throw UsageError("malformed SPEC for " + name + ": the SPEC after " + name + "= is empty");
  if (text.find(':') != std::string_view::npos) {
    values = RangeValues(text, Split(text, ':'), name);
  } else {
    for (std::string_view item : Split(text, ',')) {
      const std::optional<double> v = ParseFiniteNumber(item);
      if (!v) {
        throw UsageError("malformed SPEC " + Quoted(text) + " for " + name + ": " + NotANumber(item));
      }
      values.push_back(PositiveZero(*v));
      // Checked inside the loop, so an overlong list stops at the first value too many.
      if (values.size() > kMaxPoints) {
        throw UsageError("SPEC " + Quoted(text) + " for " + name + " gives more than 1,000,000 points");
      }
    }
  }
  for (double v : values) {
    // A range can miss the integers even when its ends are whole: 0:10:5 gives 2.5, which is
    // refused for hp.
    if (parameter == kHpIndex) {
      if (v != std::trunc(v)) throw UsageError("hp takes integers only, and SPEC " + Quoted(text) + " gives " + ShortestText(v));
      if (v < -32768.0 || v > 32767.0) {
        throw UsageError("hp must lie in -32768..32767, and SPEC " + Quoted(text) + " gives " + ShortestText(v));
      }
    } else if (!RealToken(v)) {
      throw UsageError("value " + ShortestText(v) + " for " + name +
                       " cannot be written as a parameter-file number of at most 64 characters");
    }
  }
  return values;
}

std::optional<std::string> VaryWarning(std::string_view text, std::size_t parameter) {
  if (text.find(':') != std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> items = Split(text, ',');
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::string_view item = items[i];
    // An item such as 0.01 passes, since its second character is a point.
    if (item.size() < 2 || item[0] != '0' || !IsDigit(item[1])) continue;
    const std::string before(items[i - 1]);
    const std::string pair = before + "," + std::string(item);
    std::string_view whole = items[i - 1];
    if (!whole.empty() && (whole[0] == '+' || whole[0] == '-')) whole.remove_prefix(1);
    // A replacement is suggested only after a whole number: 0,01 suggests 0.01, but 1.5,02 would
    // give 1.5.02.
    const bool integerBefore = !whole.empty() && std::all_of(whole.begin(), whole.end(), IsDigit);
    return "--vary " + std::string(kParameters[parameter].name) + "=" + std::string(text) + ": " + Quoted(pair) +
           " looks like a decimal comma, but a comma separates values: this is " + before + " and " +
           std::string(item) + (integerBefore ? "; for the number write " + before + "." + std::string(item) : "");
  }
  return std::nullopt;
}

}  // namespace cell::sweep
