// Numbers of the unit interval from random bits, and where such a number
// lands in a parameter range: the one rule for every sampling design
// (cellsweep's samples, cellsens's Sobol and Morris designs).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace cell {

// The fraction of a 64-bit draw: its top 53 bits, (x >> 11) * 2^-53, exact
// as a double and in [0, 1).
inline double UnitFromBits(std::uint64_t x) { return static_cast<double>(x >> 11) * 0x1p-53; }

// The value at u in [0, 1] of the range FROM..TO (FROM <= TO):
//   FROM + (TO - FROM) u, or, with `log` (both ends > 0),
//   10^(log10 FROM + (log10 TO - log10 FROM) u);
// rounding never takes it out of the range, and a zero has no sign.
inline double RangeValue(double from, double to, bool log, double u) {
  double v;
  if (log) {
    const double lo = std::log10(from), hi = std::log10(to);
    v = std::pow(10.0, lo + (hi - lo) * u);
    v = std::clamp(v, from, to);
  } else {
    v = from + (to - from) * u;
    v = std::min(v, to);
  }
  return v == 0.0 ? 0.0 : v;
}

}  // namespace cell
