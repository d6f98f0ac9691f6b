// Numbers as the companion programs read them from their command lines,
// their environment and the CSV files a user writes: one rule for whole
// numbers and one for finite numbers, in every program (docs/conventions.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cell {

// A whole number: decimal digits with an optional leading '+', the whole
// text and nothing else, at most 2^64 - 1 ("7", "+7", "007"); nullopt for
// anything else ("", "-1", "1e3", "0x10", " 7", "18446744073709551616").
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text);

// A finite decimal number: an optional sign, digits with an optional point
// (or a point and digits), an optional exponent E or e with an optional sign
// and digits; the whole text, the nearest double. nullopt for anything else
// ("", ".", "1e", "inf", "nan", "0x1p3", "1,5", "++1") and for a number
// beyond the range of doubles either way ("1e999", "1e-999").
std::optional<double> ParseFiniteNumber(std::string_view text);

}  // namespace cell
