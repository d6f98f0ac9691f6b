// Number tokens of datap.txt and fixed-point numbers of resp.txt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cell {

// A decimal digit, 0 to 9 (unlike std::isdigit, whatever the locale).
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A real token: optional sign, digits with an optional point (or a point and
// optional digits), optional exponent E/e with an integer token in -63..63.
// Returns the nearest double, nullopt when the token does not match.
std::optional<double> ParseRealToken(std::string_view token);

// An integer token: optional sign, then decimal digits in the signed 32-bit
// range, or "$" and hexadecimal digits fitting 32 bits (a 32-bit pattern that
// a "-" negates). nullopt when the token does not match.
std::optional<std::int32_t> ParseIntegerToken(std::string_view token);

// x in fixed-point notation with d decimals (d above 11 acts as 11): at most
// 11 significant digits, rounded on the next digit of the exact binary value
// with halves away from zero; "-" for every x below zero, never for a zero.
std::string FormatFixed(double x, int d);

// The two ways FormatFixed forms its text, with the same results wherever
// both apply. By integer: the exact value times 10^d, rounded in 128-bit
// integer arithmetic; for |x| * 10^d below 1E11, where the 11-digit limit
// cannot cut (nullopt elsewhere, also for a non-finite x). By digits: from the
// leading decimal digits of the exact expansion; for every finite x.
std::optional<std::string> FormatFixedByInteger(double x, int d);
std::string FormatFixedByDigits(double x, int d);

// Room for every text FormatFixedByInteger forms: at most 12 digits (the
// rounded |x| * 10^d is at most 1E11; 0 and 11 decimals are 12 too), a point
// and a sign.
inline constexpr std::size_t kFixedByIntegerMax = 16;

// FormatFixedByInteger's text without a string: written to the
// kFixedByIntegerMax characters that end at `end`, so that it ends there;
// returns its length, 0 where FormatFixedByInteger gives nullopt.
std::size_t FormatFixedByIntegerTo(double x, int d, char* end);

// The exact decimal expansion of a finite, non-zero |x|: the significant
// digits (no leading or trailing zeros) and the power of ten E of the first.
struct DecimalDigits {
  std::string digits;
  int exponent;
};
DecimalDigits ExactDecimal(double x);

// The first `count` (at most 12) digits of the exact decimal expansion of a
// finite, non-zero |x| (fewer when the expansion is shorter; trailing zeros
// dropped), and E as above: what ExactDecimal gives, cut after `count`
// digits, mostly without its multi-precision arithmetic.
DecimalDigits LeadingDecimalDigits(double x, int count);

}  // namespace cell
