// The parameters a fit estimates: which, within which bounds, on which scale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "run/simulate.h"

namespace cell::fit {

struct FitParameter {
  std::size_t index = 0;  // position in the parameter file (0..22)
  std::string name;
  double from = 0, to = 0;  // bounds, from < to
  bool log = false;         // fitted as ln(value)

  // The optimizer's coordinate of a value (ln x on a log scale) and back.
  double Internal(double value) const;
  double External(double internal) const;
  double InternalFrom() const { return Internal(from); }
  double InternalTo() const { return Internal(to); }
};

// Reads one --fit value: NAME, NAME=FROM:TO, NAME=FROM:TO:log or
// NAME=FROM:TO:lin, for a real parameter of `base`. Without bounds the
// parameter is fitted on a log scale from base/100 to base*100 (its base
// value must be positive). With bounds the scale is log when FROM > 0 and
// linear otherwise, unless ":log" or ":lin" says which. Throws UsageError,
// naming the option, for an unknown name or hp, malformed or non-finite
// bounds, FROM >= TO, a log scale with FROM <= 0, bounds that no parameter
// file can hold, and a base value (the first starting value) outside the
// bounds.
FitParameter ParseFitOption(const std::string& text, const Parameters& base);

// All --fit values, checked as above and for a parameter named twice.
std::vector<FitParameter> ParseFitOptions(const std::vector<std::string>& texts, const Parameters& base);

}  // namespace cell::fit
