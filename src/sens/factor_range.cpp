/*
 * Turns a unit coordinate into a factor's value, answering both ends before RangeValue can round
 * them.
 */
#include "sens/factor_range.h"

#include "base/unit_interval.h"

namespace cell::sens {

double FactorValue(const FactorRange& range, double u) {
  if (u == 0.0) return range.from;
  if (u == 1.0) return range.to;
  return RangeValue(range.from, range.to, range.log, u);
}

}  // namespace cell::sens
