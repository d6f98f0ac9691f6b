#include "sens/factor_range.h"

#include <cmath>

namespace cell::sens {

double FactorValue(const FactorRange& range, double u) {
  if (u == 0.0) return range.from;
  if (u == 1.0) return range.to;
  if (!range.log) return range.from + (range.to - range.from) * u;
  const double lo = std::log10(range.from);
  return std::pow(10.0, lo + (std::log10(range.to) - lo) * u);
}

}  // namespace cell::sens
