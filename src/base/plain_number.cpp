/*
 * Reads numbers in two stages: the text's shape is checked by hand, then std::from_chars converts
 * it and must consume every byte. Both functions keep no state and answer nullopt instead of
 * throwing.
 */
#include "base/plain_number.h"

#include <charconv>
#include <cmath>

#include "base/number_text.h"

namespace cell {

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  // Refuses a second sign too: "++1" still has a '+' here.
  if (text.empty() || !IsDigit(text[0])) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseFiniteNumber(std::string_view text) {
  // std::from_chars takes no '+' and also reads "inf", "nan" and hexadecimal
  // floats in some forms: the shape is checked first.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t unsignedStart = i;
  std::size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "." has none.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The sign stays out of the conversion because from_chars refuses '+'; the return puts a minus
  // back, so "-0" gives -0.0.
  const std::string_view number = text.substr(unsignedStart);
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return text[0] == '-' ? -value : value;
}

}  // namespace cell
