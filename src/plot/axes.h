// The data ranges of the axes cellplot draws, computed apart from drawing so
// that a file whose values cannot be put on an axis is refused before any
// picture is begun.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "plot/resp_parser.h"

namespace cell::plot {

struct Axis {
  double lo = 0, hi = 1;  // data range; for a log axis the values themselves (> 0)
  bool log = false;
  std::string label;
};

// The range of the finite values, widened by `pad` of its span on both ends
// (or to a unit around a single value); includes 0 when `withZero`. The range
// of no value is 0 to 1. Values far apart near the largest double give a
// range that is not finite (see Drawable).
Axis RangeOf(const std::vector<double>& values, double pad, bool withZero = false);

// The largest magnitude of an axis end or span that is drawn. PLplot's tick
// arithmetic needs room above it: an axis reaching -1.7E308 (finite, yet
// close to the largest double) makes it loop without end.
constexpr double kLargestAxisValue = 1e306;

// True when the axis can be drawn: lo below hi, both ends and the span
// within ±kLargestAxisValue (so in particular finite).
bool Drawable(const Axis& axis);

// The values of one column of the records, in order.
std::vector<double> ColumnOf(const std::vector<Record>& records, Column column);

// The axes of the time-course page for its records (no labels): t, the
// shared panel of Na, K and Cl, Li, U and (V/A)·1000.
struct TimeCourseAxes {
  Axis time, ions, li, u, va;
};
TimeCourseAxes AxesOfTimeCourse(const std::vector<Record>& records);

// The value axis of each ion's panel of the flux page (no labels).
std::array<Axis, kIonCount> AxesOfFluxes(const RespFile& file);

// Why the file's values cannot be drawn ("the values of t reach beyond what
// an axis can show (1E306)"), or nothing when every axis of both pages is
// drawable.
std::optional<std::string> UndrawableRange(const RespFile& file);

}  // namespace cell::plot
