// The Euler update of the state from its rates of change.
#pragma once

#include "model/model_state.h"
#include "model/real.h"

namespace cell {

// What the update sets, in one arithmetic.
template <class T> struct EulerValues {
  T na, k, l, cl, AV, VA, t;
};

// AV, the impermeant anion concentration at which the cell's osmolarity is
// the medium's: externalForAV (the external osmolarity k0 + na0 + cl0 + l0 +
// B0) less the internal concentrations of x (a ModelState or an
// EulerValues<T>), in this order. An expression: with Reals a fault (205) is
// raised where it is stored, at that line.
template <class T, class State> [[gnu::always_inline]] inline ExprOf<T> OsmoticAV(ExprOf<T> externalForAV, const State& x) {
  return externalForAV - x.k - x.na - x.cl - x.l;
}

// One Euler step of length dt on x (a ModelState or an EulerValues<T>) from
// the rates r (prna, prk, prl, prcl): na, then afterSodium() (the low-sodium
// test, which keeps the time at the start of the step and the sodium
// reached), then k, l, cl, AV (OsmoticAV of the new concentrations), V/A =
// A / AV and t last. With Reals an overflow stops the run with 205 and AV = 0
// with 200 (AV is stored before V/A divides by it), and it returns true. In
// other arithmetics it returns false, with x partly set, where AV is 0, and
// checks nothing else.
template <class T, class State, class Rates, class AfterSodium>
[[gnu::always_inline]] inline bool EulerUpdate(State& x, T dt, const Rates& r, ExprOf<T> externalForAV, T A, AfterSodium&& afterSodium) {
  x.na = x.na + dt * r.prna;
  afterSodium();
  x.k = x.k + dt * r.prk;
  x.l = x.l + dt * r.prl;
  x.cl = x.cl + dt * r.prcl;
  x.AV = OsmoticAV<T>(externalForAV, x);
  if (!GoesOnWithDivisor(x.AV)) return false;
  x.VA = A / x.AV;
  x.t = x.t + dt;
  return true;
}

// Internal sodium at or below this is noted once per run (the low-sodium
// report line).
inline constexpr double kLowSodium = 0.01;

// The low-sodium test of a step, after its sodium update: the first time na
// is at most kLowSodium, notes the time at the start of the step and the
// sodium reached.
inline void NoteLowSodium(ModelState& s) {
  if (s.na <= kLowSodium && s.lowNaFlag == 0) {
    s.lowNaFlag = 1;
    s.tLow = s.t;
    s.naLow = s.na;
  }
}

}  // namespace cell
