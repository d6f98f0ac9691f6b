// The zero-current function whose root is the membrane potential.
#pragma once

#include <cmath>

#include "model/cell_values.h"
#include "model/model_state.h"
#include "model/step_constants.h"

namespace cell {

// f(u) = e^u*(pcl*cl0 + pk*k + pna*na + pl*l + tNa + tLi)
//        - (pcl*cl + pk*k0 + pna*na0 + pl*l0 + tNa + tLi),
// tNa = ((beta*na)*(1 - 1/gamma))/u, tLi = ((alpha*l)*(1 - 1/gamma))/u:
// the net outward current carried by channels and pumps at the trial
// potential u, times (1 - e^u)/u. Negative where positive charge flows in.
// At u = 0 exactly it takes its limit. Reads the parameters and the four
// internal concentrations; gamma = 0 stops the run with 200, an overflow
// with 205.
Real CurrentBalance(const ModelState& s, Real u);

// What f forms from the state alone, in its order: the two channel sums from
// the left (P1 = pcl*cl0 + pk*k + pna*na + pl*l, P2 = pcl*cl + pk*k0 +
// pna*na0 + pl*l0) and the pump numerators Bn = (beta*na)*(1 - 1/gamma),
// Bl = (alpha*l)*(1 - 1/gamma). Expressions in the checked arithmetic, so
// that their faults are raised where f uses them, in f's order.
template <class E> struct ZeroCurrentTerms {
  E expChannels;    // P1
  E plainChannels;  // P2
  E pumpNa;         // Bn
  E pumpLi;         // Bl
};

// The products of the state that those sums and numerators start from.
template <class E> struct ZeroCurrentProducts {
  E pkK, pnaNa, plL;  // addends of P1 after pcl*cl0
  E pclCl;            // the first addend of P2
  E betaNa, alphaL;   // beta*na and alpha*l, before the factor 1 - 1/gamma
};

template <class T>
[[gnu::always_inline]] inline ZeroCurrentProducts<ExprOf<T>> ZeroCurrentProductsOf(const CellInputs<T>& c) {
  const CellParameters<T>& q = c.par;
  const CellContents<T>& x = c.in;
  return {q.pk * x.k, q.pna * x.na, q.pl * x.l, q.pcl * x.cl, q.beta * x.na, q.alpha * x.l};
}

template <class T>
[[gnu::always_inline]] inline ZeroCurrentTerms<ExprOf<T>> ZeroCurrentTermsOf(const CellInputs<T>& c,
                                                                             ZeroCurrentProducts<ExprOf<T>> a) {
  return {c.pre.pclCl0 + a.pkK + a.pnaNa + a.plL, a.pclCl + c.pre.pkK0 + c.pre.pnaNa0 + c.pre.plL0,
          a.betaNa * c.pre.pumpShare, a.alphaL * c.pre.pumpShare};
}

// f(u) for u != 0 from the terms t and expU = e^u (exp(u)), an expression
// whose fault, if any, is raised after those of the sums.
template <class T> [[gnu::always_inline]] inline T ZeroCurrentAwayFromZero(const ZeroCurrentTerms<ExprOf<T>>& t, T u, ExprOf<T> expU) {
  const T tNa = t.pumpNa / u;
  const T tLi = t.pumpLi / u;
  const T plainSum = t.plainChannels + tNa + tLi;
  const T expSum = t.expChannels + tNa + tLi;
  return expSum * expU - plainSum;
}

// f(u) at u = 0 exactly, where the pump terms have the limit (e^u - 1)/u -> 1.
template <class T> T ZeroCurrentAtZero(const ZeroCurrentTerms<ExprOf<T>>& t) {
  const T tNa0 = t.pumpNa;
  const T tLi0 = t.pumpLi;
  return (t.expChannels + tNa0 + tLi0) - t.plainChannels;
}

// f(u) in the arithmetic T (CurrentBalance is its checked form).
template <class T> T ZeroCurrent(const CellInputs<T>& c, T u) {
  using std::exp;
  const ZeroCurrentTerms<ExprOf<T>> t = ZeroCurrentTermsOf(c, ZeroCurrentProductsOf(c));
  if (u == 0.0) return ZeroCurrentAtZero<T>(t);
  return ZeroCurrentAwayFromZero<T>(t, u, exp(u));
}

// The terms in plain doubles: not finite where CurrentBalance would fault
// forming them (NaN for gamma = 0). c: the constants of s's parameters.
using CurrentBalanceTerms = ZeroCurrentTerms<double>;
inline CurrentBalanceTerms CurrentBalanceTermsOf(const ModelState& s, const StepConstants& c) {
  const CellContents<double> x = CellContentsOf<double>(s);
  const CellInputs<double> in{c.parameters, x, c.products};
  return ZeroCurrentTermsOf(in, ZeroCurrentProductsOf(in));
}

// CurrentBalance(s, u) for u != 0 from finite terms t of s and expU = e^u
// (std::exp(u)), in plain doubles: the same operations on the same doubles in
// the same order, so the same bits wherever CurrentBalance does not fault,
// and a result that is not finite (inf or NaN) wherever it does.
inline double CurrentBalanceFromTerms(const CurrentBalanceTerms& t, double u, double expU) {
  return ZeroCurrentAwayFromZero<double>(t, u, expU);
}

}  // namespace cell
