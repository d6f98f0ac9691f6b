// The rates and the Euler update of a step in plain doubles.
#pragma once

#include <cmath>

#include "model/euler_update.h"
#include "model/rates.h"
#include "model/step_constants.h"

namespace cell {

// What a step sets after its potential search (ComputeRates, then
// EulerUpdate with the low-sodium test after na), in plain doubles, for
// expU = std::exp(s.U) and c the constants of s's parameters
// (StepConstantsOf): true and the same state, bit for bit, where no checked
// operation of those would fault; false and the state unchanged elsewhere
// (the checked step then raises the fault). Inline, so that each caller
// compiles it in its own instruction set.
//
// An overflow shows as a value that is not finite, and AV is tested before
// it divides. A rate that is not finite makes its concentration so (x +
// dt*rate is finite only if dt*rate is, and then the rate is), and a
// concentration that is not finite makes AV so (a difference of doubles is
// finite only if both are), so AV checks the four concentrations and the
// rates too. x - x is 0 for a finite x and NaN otherwise: the sum of those
// is finite only if every value is.
[[gnu::always_inline]] inline bool PlainEulerUpdate(ModelState& s, double expU, const StepConstants& c) {
  RateValues rates;
  if (!FormRatesInPlainDoubles(s, expU, c, rates)) return false;
  EulerValues<double> x{s.na.v, s.k.v, s.l.v, s.cl.v, 0.0, 0.0, s.t.v};
  if (!EulerUpdate(x, s.dt.v, rates, c.products.externalForAV, s.A.v, [] {})) return false;
  if (!std::isfinite((x.AV - x.AV) + (x.VA - x.VA) + (x.t - x.t))) return false;
  s.prna = rates.prna;
  s.prk = rates.prk;
  s.prl = rates.prl;
  s.prcl = rates.prcl;
  s.z = rates.z;
  s.na = x.na;
  NoteLowSodium(s);
  s.k = x.k;
  s.l = x.l;
  s.cl = x.cl;
  s.AV = x.AV;
  s.VA = x.VA;
  s.t = x.t;
  return true;
}

}  // namespace cell
