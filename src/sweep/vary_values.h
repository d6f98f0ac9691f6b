// The values of one varied parameter, from the SPEC of --vary NAME=SPEC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cell::sweep {

// Most values one SPEC (and one sweep) may give.
inline constexpr std::uint64_t kMaxPoints = 1'000'000;

// The values that SPEC gives for the parameter at file position `parameter`:
//   v1,v2,...        the listed values, in that order (repeats kept);
//   FROM:TO:N        N evenly spaced values from FROM to TO;
//   FROM:TO:N:log    N values whose decimal logarithms are evenly spaced,
//                    both ends above 0.
// The ends of a range are exactly FROM and TO; interior values are
// from + (to - from) * i / (N - 1), or 10 to the power of the same
// interpolation between log10(from) and log10(to), rounded to 15
// significant digits; N = 1 gives FROM alone. A zero is always +0.
// Every value must have a parameter token (RealToken); hp values must be
// integers in -32768..32767. Throws UsageError naming the problem for a
// malformed SPEC, N < 1, more than kMaxPoints values, a log end <= 0, a
// non-integer or out-of-range hp and a value without a token.
std::vector<double> ParseVaryValues(std::string_view text, std::size_t parameter);

// A warning about a SPEC that is valid but probably not what was meant: a
// list item after the first that begins with a zero followed by digits, as
// "0,01" (read as the two values 0 and 01) gives for a decimal comma. One
// line naming the item, or nullopt.
std::optional<std::string> VaryWarning(std::string_view text, std::size_t parameter);

}  // namespace cell::sweep
