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

#include "model/model_state.h"

namespace cell {

struct StepConstants {
  // na0, k0, cl0, l0, pna, pk, pl, pcl, beta and alpha are finite and at
  // least 0, gamma finite and at least 1: what the fast search asks of the
  // parameters.
  bool searchParametersInRange = false;
  double pumpShare = 0.0;  // 1 - 1/gamma; NaN for gamma = 0
  // gamma and the external osmolarity, divisors of the rates, are not 0.
  bool rateDivisorsNonZero = false;
  // CurrentBalance's channel products of two parameters.
  double pclCl0 = 0.0, pkK0 = 0.0, pnaNa0 = 0.0, plL0 = 0.0;
  // The rates: external osmolarity na0 + k0 + cl0 + l0 + B0, and the sum
  // k0 + na0 + cl0 + l0 + B0 that AV starts from.
  double extOsm = 0.0, externalForAV = 0.0;
  // The external products of the cotransport terms, and the pump factors.
  double na0Cl0 = 0.0, k0Cl0 = 0.0, l0Cl0 = 0.0, na0K0Cl0Cl0 = 0.0, l0K0Cl0Cl0 = 0.0;
  double betaOverGamma = 0.0, alphaOverGamma = 0.0;  // NaN for gamma = 0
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
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  StepConstants c;
  bool inRange = s.gamma.v >= 1.0 && s.gamma.v <= kLargest;
  for (const Real& x : {s.na0, s.k0, s.cl0, s.l0, s.pna, s.pk, s.pl, s.pcl, s.beta, s.alpha}) {
    inRange = inRange && x.v >= 0.0 && x.v <= kLargest;
  }
  c.searchParametersInRange = inRange;
  const bool gammaNonZero = s.gamma.v != 0.0;
  c.pumpShare = gammaNonZero ? 1.0 - 1.0 / s.gamma.v : kNaN;
  c.pclCl0 = s.pcl.v * s.cl0.v;
  c.pkK0 = s.pk.v * s.k0.v;
  c.pnaNa0 = s.pna.v * s.na0.v;
  c.plL0 = s.pl.v * s.l0.v;
  c.extOsm = s.na0.v + s.k0.v + s.cl0.v + s.l0.v + s.B0.v;
  c.rateDivisorsNonZero = gammaNonZero && c.extOsm != 0.0;
  c.externalForAV = s.k0.v + s.na0.v + s.cl0.v + s.l0.v + s.B0.v;
  c.na0Cl0 = s.na0.v * s.cl0.v;
  c.k0Cl0 = s.k0.v * s.cl0.v;
  c.l0Cl0 = s.l0.v * s.cl0.v;
  c.na0K0Cl0Cl0 = s.na0.v * s.k0.v * s.cl0.v * s.cl0.v;
  c.l0K0Cl0Cl0 = s.l0.v * s.k0.v * s.cl0.v * s.cl0.v;
  c.betaOverGamma = gammaNonZero ? s.beta.v / s.gamma.v : kNaN;
  c.alphaOverGamma = gammaNonZero ? s.alpha.v / s.gamma.v : kNaN;
  c.lowExpTerm = PositiveOrNone(c.pclCl0);
  c.lowPlainTerm = std::min({PositiveOrNone(c.pkK0), PositiveOrNone(c.pnaNa0), PositiveOrNone(c.plL0)});
  return c;
}

}  // namespace cell
