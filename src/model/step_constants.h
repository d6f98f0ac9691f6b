// The doubles an Euler step forms from the parameters alone, formed once.
//
// A run's parameters do not change after set-up, so the products and sums of
// parameters in CurrentBalance and in the rates, and the checks of the fast
// potential search on them, need not be made again at every step. Each is
// formed exactly as the formula forms it (the same operations in the same
// order), so a step that uses them gets the same bits. They are plain
// doubles: one that overflows is inf and makes the plain step give way to
// the checked one, which raises the fault where the formula stands.
#pragma once

#include <algorithm>
#include <limits>

#include "model/cell_values.h"
#include "model/model_state.h"

namespace cell {

struct StepConstants {
  // na0, k0, cl0, l0, pna, pk, pl, pcl, beta and alpha are finite and at
  // least 0, gamma finite and at least 1: what the fast search asks of the
  // parameters.
  bool searchParametersInRange = false;
  // gamma and the external osmolarity, divisors of the rates, are not 0.
  bool rateDivisorsNonZero = false;
  // The parts of the formulas that read parameters alone, in plain doubles;
  // for gamma = 0 its quotients (pumpShare, betaOverGamma, alphaOverGamma)
  // are NaN, as the faults they stand for, and nothing divides by 0.
  CellParameters<double> parameters{};  // as the formulas read them
  ParameterProducts<double> products{};
  // The smallest positive channel product of two parameters in each channel
  // sum of CurrentBalance (pcl*cl0 in the one that e^u multiplies; pk*k0,
  // pna*na0, pl*l0 in the other), kNoPositiveTerm if none is: the fast
  // search's lower bound of the values of f needs only the state's products.
  double lowExpTerm = 0.0, lowPlainTerm = 0.0;
};

// What PositiveOrNone gives for a term that is not positive.
inline constexpr double kNoPositiveTerm = std::numeric_limits<double>::infinity();

// x when x > 0, kNoPositiveTerm otherwise: the smallest positive of several
// terms is the std::min of their PositiveOrNone.
inline double PositiveOrNone(double x) { return x > 0.0 ? x : kNoPositiveTerm; }

inline StepConstants StepConstantsOf(const ModelState& s) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  StepConstants c;
  bool inRange = s.gamma.v >= 1.0 && s.gamma.v <= kLargest;
  for (const Real& x : {s.na0, s.k0, s.cl0, s.l0, s.pna, s.pk, s.pl, s.pcl, s.beta, s.alpha}) {
    inRange = inRange && x.v >= 0.0 && x.v <= kLargest;
  }
  c.searchParametersInRange = inRange;
  c.parameters = CellParametersOf<double>(s);
  CellParameters<double> divisors = c.parameters;
  const bool gammaNonZero = divisors.gamma != 0.0;
  if (!gammaNonZero) divisors.gamma = std::numeric_limits<double>::quiet_NaN();
  c.products = ParameterProductsOf(divisors);
  c.rateDivisorsNonZero = gammaNonZero && c.products.extOsm != 0.0;
  c.lowExpTerm = PositiveOrNone(c.products.pclCl0);
  c.lowPlainTerm = std::min({PositiveOrNone(c.products.pkK0), PositiveOrNone(c.products.pnaNa0),
                             PositiveOrNone(c.products.plL0)});
  return c;
}

}  // namespace cell
