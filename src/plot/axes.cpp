/*
 * Turns columns of numbers into axis ranges and judges whether those ranges can be drawn. RangeOf
 * does the arithmetic for both pages: the time-course axes come from record columns, the flux axes
 * from the table cells that hold a value. UndrawableRange builds these axes ahead of drawing and
 * returns a message for the first one that fails Drawable.
 */
#include "plot/axes.h"

#include <algorithm>
#include <cmath>

namespace cell::plot {

Axis RangeOf(const std::vector<double>& values, double pad, bool withZero) {
  // With no finite value, lo stays infinite and the result is 0 to 1. If withZero is set, both
  // ends become 0 instead and the result is -1 to 1.
  double lo = INFINITY, hi = -INFINITY;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (withZero) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
  }
  if (!std::isfinite(lo)) return {0, 1, false, {}};
  // A span within 1E-9 of the magnitude of hi counts as a single value: 200 alone gives half = 10,
  // so 190 to 210.
  if (hi - lo <= std::abs(hi) * 1e-9 || hi == lo) {
    const double half = hi == 0 ? 1 : std::abs(hi) * 0.05;
    return {lo - half, hi + half, false, {}};
  }
  const double span = hi - lo;
  return {lo - pad * span, hi + pad * span, false, {}};
}

bool Drawable(const Axis& axis) {
  const auto within = [](double v) { return std::abs(v) <= kLargestAxisValue; };
  // The span needs its own test, since two ends within the limit can lie up to twice the limit
  // apart. NaN fails these comparisons.
  return within(axis.lo) && within(axis.hi) && axis.lo < axis.hi && within(axis.hi - axis.lo);
}

std::vector<double> ColumnOf(const std::vector<Record>& records, Column column) {
  std::vector<double> values;
  values.reserve(records.size());
  for (const Record& r : records) values.push_back(r.value[column]);
  return values;
}

TimeCourseAxes AxesOfTimeCourse(const std::vector<Record>& records) {
  TimeCourseAxes axes;
  if (records.empty()) return axes;
  const std::vector<double> t = ColumnOf(records, kT);
  axes.time = RangeOf(t, 0.03);
  // Replaces the centred range of a single value: t = 240 gives 239.95 to 241, not 228 to 252.
  if (t.front() == t.back()) axes.time = {t.front() - 0.05, t.front() + 1, false, {}};  // one instant (hp of 0)
  std::vector<double> all = ColumnOf(records, kNa);
  for (const Column c : {kK, kCl}) {
    const std::vector<double> more = ColumnOf(records, c);
    all.insert(all.end(), more.begin(), more.end());
  }
  axes.ions = RangeOf(all, 0.06);
  axes.li = RangeOf(ColumnOf(records, kL), 0.06);
  axes.u = RangeOf(ColumnOf(records, kU), 0.06);
  axes.va = RangeOf(ColumnOf(records, kVA), 0.06);
  return axes;
}

std::array<Axis, kIonCount> AxesOfFluxes(const RespFile& file) {
  std::array<Axis, kIonCount> axes;
  for (int ion = 0; ion < kIonCount; ++ion) {
    std::vector<double> values;
    for (int kind = 0; kind < kFluxKindCount; ++kind) {
      for (const auto& cell : file.fluxes[kind].cell[ion]) {
        if (cell) values.push_back(*cell);
      }
    }
    // Zero is forced in so that the zero line lies within the panel even when the fluxes share one
    // sign.
    axes[ion] = RangeOf(values, 0.08, true);
  }
  return axes;
}

std::optional<std::string> UndrawableRange(const RespFile& file) {
  const auto tooWide = [](const std::string& what) {
    return "the values of " + what + " reach beyond what an axis can show (1E306)";
  };
  const std::vector<Record> records = TimeCourseRecords(file);
  if (!records.empty()) {
    const TimeCourseAxes a = AxesOfTimeCourse(records);
    if (!Drawable(a.time)) return tooWide("t");
    if (!Drawable(a.ions)) return tooWide("na, k and cl");
    if (!Drawable(a.li)) return tooWide("l");
    if (!Drawable(a.u)) return tooWide("U");
    if (!Drawable(a.va)) return tooWide("(V/A)*1000");
  }
  const std::array<Axis, kIonCount> fluxes = AxesOfFluxes(file);
  for (int ion = 0; ion < kIonCount; ++ion) {
    if (!Drawable(fluxes[ion])) return tooWide("the " + std::string(kIonSymbols[ion]) + " fluxes");
  }
  return std::nullopt;
}

}  // namespace cell::plot
