// The range a studied factor (a parameter of the cell, or an input of a test
// function) takes, and where a point of the unit interval lands in it.
#pragma once

#include <string>

namespace cell::sens {

struct FactorRange {
  std::string name;
  double from = 0.0;  // from < to; both > 0 on a log scale
  double to = 1.0;
  bool log = false;   // evenly spread in the logarithm
};

// The factor's value at u in [0, 1]: RangeValue, the rule of every
// sampling design, except that the ends u = 0 and u = 1 (where Morris
// grids start and end) give `from` and `to` exactly.
double FactorValue(const FactorRange& range, double u);

}  // namespace cell::sens
