/*
 * Turns doubles into text through std::to_chars on a stack buffer: one path appends the result as
 * it is, the other cuts the scientific form into digits and exponent.
 */
#include "base/shortest_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cell {

void AppendShortestText(std::string& out, double x) {
  // -0.0 equals 0.0, so both zeros end here; to_chars would write "-0".
  if (x == 0.0) {
    out += '0';
    return;
  }
  char text[64];  // a double takes at most 24 characters
  const auto [end, error] = std::to_chars(text, text + sizeof text, x);
  (void)error;
  out.append(text, end);
}

std::string ShortestText(double x) {
  std::string text;
  AppendShortestText(text, x);
  return text;
}

DecimalDigits ShortestDigits(double x) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific);
  (void)error;
  // d.ddde+XX or de-XX
  const std::string_view s(text, static_cast<std::size_t>(end - text));
  const std::size_t e = s.find('e');
  DecimalDigits result{std::string(s.substr(0, e)), 0};
  if (result.digits.size() > 1) result.digits.erase(1, 1);  // the point after the first digit
  // Skips a '+', which from_chars refuses, but keeps a '-': 1.25e+02 gives digits "125" and
  // exponent 2.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), result.exponent);
  return result;
}

}  // namespace cell
