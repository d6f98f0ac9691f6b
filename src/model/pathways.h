// The transport pathways of the membrane, defined once for the rates of
// change (checked, in plain doubles and with Jets) and for the closing
// report. Every flux counts movement into the cell as positive; every formula
// is evaluated left to right as written.
//
// A term takes either the inputs of a cell in one arithmetic (CellInputs<T>,
// giving a T) or a ModelState (giving a checked Real, of the state's values).
// With Reals a term that faults raises the fault at its own line here.
#pragma once

#include <cmath>

#include "model/cell_values.h"
#include "model/model_state.h"

namespace cell {

// The inputs a term reads, and the arithmetic of its result.
template <class T> const CellInputs<T>& InputsOf(const CellInputs<T>& c) { return c; }
inline CheckedCell InputsOf(const ModelState& s) { return CheckedCellOf(s); }
template <class S> struct TermType;
template <class T> struct TermType<CellInputs<T>> { using type = T; };
template <> struct TermType<ModelState> { using type = Real; };
template <class S> using TermOf = typename TermType<S>::type;

// The potential factors shared by the four channel terms at potential U.
template <class T> struct ChannelFactorsIn {
  T U;
  T expU;
  T oneMinusExpU;  // 1 - e^U, the common denominator
  // 1 - e^U is exactly 0 (e^U rounded to 1): the terms take their limit
  // U/(1 - e^U) -> -1 with e^U = 1 instead of dividing by 0.
  bool atLimit;
};
using ChannelFactors = ChannelFactorsIn<Real>;

// The factors at U from expU = e^U (std::exp(U), as ChannelFactorsAt forms it).
template <class T> ChannelFactorsIn<T> ChannelFactorsFrom(T U, T expU) {
  const T oneMinusExpU = 1.0 - expU;
  return {U, expU, oneMinusExpU, oneMinusExpU == 0.0};
}

template <class T> ChannelFactorsIn<T> ChannelFactorsAt(T U) {
  using std::exp;
  const T expU = exp(U);
  return ChannelFactorsFrom(U, expU);
}

// Constant-field (Goldman-Hodgkin-Katz) flux of a cation with permeability
// p, internal concentration x and external x0, and its two parts.
template <class T> T CationChannel(const ChannelFactorsIn<T>& f, T p, T x, T x0) {
  if (f.atLimit) return p * (x0 - x);
  return p * f.U * (f.expU * x - x0) / f.oneMinusExpU;
}
template <class T> T CationIChannel(const ChannelFactorsIn<T>& f, T p, T x0) {
  if (f.atLimit) return p * x0;
  return p * f.U * (-x0) / f.oneMinusExpU;
}
template <class T> T CationEChannel(const ChannelFactorsIn<T>& f, T p, T x) {
  if (f.atLimit) return -p * x;
  return p * f.U * x * f.expU / f.oneMinusExpU;
}

// The same for chloride, whose charge is opposite.
template <class T> T ChlorideChannel(const ChannelFactorsIn<T>& f, T pcl, T cl, T cl0) {
  if (f.atLimit) return pcl * (cl0 - cl);
  return pcl * f.U * (cl - f.expU * cl0) / f.oneMinusExpU;
}
template <class T> T ChlorideIChannel(const ChannelFactorsIn<T>& f, T pcl, T cl0) {
  if (f.atLimit) return pcl * cl0;
  return pcl * f.U * (-cl0 * f.expU) / f.oneMinusExpU;
}
template <class T> T ChlorideEChannel(const ChannelFactorsIn<T>& f, T pcl, T cl) {
  if (f.atLimit) return -pcl * cl;
  return pcl * f.U * cl / f.oneMinusExpU;
}

// Channel terms of the four ions.
template <class S> TermOf<S> ChannelNa(const S& s, const ChannelFactorsIn<TermOf<S>>& f) {
  const auto& c = InputsOf(s);
  return CationChannel(f, c.par.pna, c.in.na, c.par.na0);
}
template <class S> TermOf<S> ChannelK(const S& s, const ChannelFactorsIn<TermOf<S>>& f) {
  const auto& c = InputsOf(s);
  return CationChannel(f, c.par.pk, c.in.k, c.par.k0);
}
template <class S> TermOf<S> ChannelLi(const S& s, const ChannelFactorsIn<TermOf<S>>& f) {
  const auto& c = InputsOf(s);
  return CationChannel(f, c.par.pl, c.in.l, c.par.l0);
}
template <class S> TermOf<S> ChannelCl(const S& s, const ChannelFactorsIn<TermOf<S>>& f) {
  const auto& c = InputsOf(s);
  return ChlorideChannel(f, c.par.pcl, c.in.cl, c.par.cl0);
}

// Pumps: PUMPN moves beta*na sodium out and (beta/gamma)*na potassium in,
// PUMPL alpha*l lithium out and (alpha/gamma)*l potassium in.
template <class S> TermOf<S> PumpNaOut(const S& s) { const auto& c = InputsOf(s); return -c.par.beta * c.in.na; }
template <class S> TermOf<S> PumpNaKIn(const S& s) { const auto& c = InputsOf(s); return c.pre.betaOverGamma * c.in.na; }
template <class S> TermOf<S> PumpLiOut(const S& s) { const auto& c = InputsOf(s); return -c.par.alpha * c.in.l; }
template <class S> TermOf<S> PumpLiKIn(const S& s) { const auto& c = InputsOf(s); return c.pre.alphaOverGamma * c.in.l; }

// Cotransporters, net and their influx (I) and efflux (E) parts.
// clang-format off
template <class S> TermOf<S> NC(const S& s) { const auto& c = InputsOf(s); return (c.pre.na0Cl0 - c.in.na * c.in.cl) * c.par.inc; }
template <class S> TermOf<S> KC(const S& s) { const auto& c = InputsOf(s); return (c.pre.k0Cl0 - c.in.k * c.in.cl) * c.par.ikc; }
template <class S> TermOf<S> LC(const S& s) { const auto& c = InputsOf(s); return (c.pre.l0Cl0 - c.in.l * c.in.cl) * c.par.ilc; }
template <class S> TermOf<S> NKCC(const S& s) { const auto& c = InputsOf(s); return (c.pre.na0K0Cl0Cl0 - c.in.na * c.in.k * c.in.cl * c.in.cl) * c.par.inkcc; }
template <class S> TermOf<S> LKCC(const S& s) { const auto& c = InputsOf(s); return (c.pre.l0K0Cl0Cl0 - c.in.l * c.in.k * c.in.cl * c.in.cl) * c.par.ilkcc; }

template <class S> TermOf<S> INC(const S& s) { const auto& c = InputsOf(s); return c.par.inc * c.par.na0 * c.par.cl0; }
template <class S> TermOf<S> IKC(const S& s) { const auto& c = InputsOf(s); return c.par.ikc * c.par.k0 * c.par.cl0; }
template <class S> TermOf<S> ILC(const S& s) { const auto& c = InputsOf(s); return c.par.ilc * c.par.l0 * c.par.cl0; }
template <class S> TermOf<S> INKCC(const S& s) { const auto& c = InputsOf(s); return c.par.inkcc * c.par.na0 * c.par.k0 * c.par.cl0 * c.par.cl0; }
template <class S> TermOf<S> ILKCC(const S& s) { const auto& c = InputsOf(s); return c.par.ilkcc * c.par.l0 * c.par.k0 * c.par.cl0 * c.par.cl0; }

template <class S> TermOf<S> ENC(const S& s) { const auto& c = InputsOf(s); return -c.in.na * c.in.cl * c.par.inc; }
template <class S> TermOf<S> EKC(const S& s) { const auto& c = InputsOf(s); return -c.in.k * c.in.cl * c.par.ikc; }
template <class S> TermOf<S> ELC(const S& s) { const auto& c = InputsOf(s); return -c.in.l * c.in.cl * c.par.ilc; }
template <class S> TermOf<S> ENKCC(const S& s) { const auto& c = InputsOf(s); return -c.in.na * c.in.k * c.in.cl * c.in.cl * c.par.inkcc; }
template <class S> TermOf<S> ELKCC(const S& s) { const auto& c = InputsOf(s); return -c.in.l * c.in.k * c.in.cl * c.in.cl * c.par.ilkcc; }

// Na-Li exchange: sodium in for lithium out; its parts per ion.
template <class S> TermOf<S> LN(const S& s) { const auto& c = InputsOf(s); return (c.par.na0 * c.in.l - c.in.na * c.par.l0) * c.par.kp; }
template <class S> TermOf<S> ILNSodium(const S& s) { const auto& c = InputsOf(s); return c.par.kp * c.par.na0 * c.in.l; }
template <class S> TermOf<S> ELNSodium(const S& s) { const auto& c = InputsOf(s); return -c.par.kp * c.in.na * c.par.l0; }
template <class S> TermOf<S> ILNLithium(const S& s) { const auto& c = InputsOf(s); return c.par.kp * c.in.na * c.par.l0; }
template <class S> TermOf<S> ELNLithium(const S& s) { const auto& c = InputsOf(s); return -c.par.kp * c.par.na0 * c.in.l; }
// clang-format on

}  // namespace cell
