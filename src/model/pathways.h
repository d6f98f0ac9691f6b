// The transport pathways of the membrane, defined once for the rates of
// change and for the closing report. Every flux counts movement into the
// cell as positive; every formula is evaluated left to right as written.
#pragma once

#include "model/model_state.h"

namespace cell {

// The potential factors shared by the four channel terms at potential U.
struct ChannelFactors {
  Real U;
  Real expU;
  Real oneMinusExpU;  // 1 - e^U, the common denominator
  // 1 - e^U is exactly 0 (e^U rounded to 1): the terms take their limit
  // U/(1 - e^U) -> -1 with e^U = 1 instead of dividing by 0.
  bool atLimit;
};

inline ChannelFactors ChannelFactorsAt(Real U) {
  const Real expU = exp(U);
  const Real oneMinusExpU = 1.0 - expU;
  return {U, expU, oneMinusExpU, oneMinusExpU == 0.0};
}

// Constant-field (Goldman-Hodgkin-Katz) flux of a cation with permeability
// p, internal concentration x and external x0, and its two parts.
inline Real CationChannel(const ChannelFactors& f, Real p, Real x, Real x0) {
  if (f.atLimit) return p * (x0 - x);
  return p * f.U * (f.expU * x - x0) / f.oneMinusExpU;
}
inline Real CationIChannel(const ChannelFactors& f, Real p, Real x0) {
  if (f.atLimit) return p * x0;
  return p * f.U * (-x0) / f.oneMinusExpU;
}
inline Real CationEChannel(const ChannelFactors& f, Real p, Real x) {
  if (f.atLimit) return -p * x;
  return p * f.U * x * f.expU / f.oneMinusExpU;
}

// The same for chloride, whose charge is opposite.
inline Real ChlorideChannel(const ChannelFactors& f, Real pcl, Real cl, Real cl0) {
  if (f.atLimit) return pcl * (cl0 - cl);
  return pcl * f.U * (cl - f.expU * cl0) / f.oneMinusExpU;
}
inline Real ChlorideIChannel(const ChannelFactors& f, Real pcl, Real cl0) {
  if (f.atLimit) return pcl * cl0;
  return pcl * f.U * (-cl0 * f.expU) / f.oneMinusExpU;
}
inline Real ChlorideEChannel(const ChannelFactors& f, Real pcl, Real cl) {
  if (f.atLimit) return -pcl * cl;
  return pcl * f.U * cl / f.oneMinusExpU;
}

// Channel terms of the four ions.
inline Real ChannelNa(const ModelState& s, const ChannelFactors& f) { return CationChannel(f, s.pna, s.na, s.na0); }
inline Real ChannelK(const ModelState& s, const ChannelFactors& f) { return CationChannel(f, s.pk, s.k, s.k0); }
inline Real ChannelLi(const ModelState& s, const ChannelFactors& f) { return CationChannel(f, s.pl, s.l, s.l0); }
inline Real ChannelCl(const ModelState& s, const ChannelFactors& f) { return ChlorideChannel(f, s.pcl, s.cl, s.cl0); }

// Pumps: PUMPN moves beta*na sodium out and (beta/gamma)*na potassium in,
// PUMPL alpha*l lithium out and (alpha/gamma)*l potassium in.
inline Real PumpNaOut(const ModelState& s) { return -s.beta * s.na; }
inline Real PumpNaKIn(const ModelState& s) { return s.beta / s.gamma * s.na; }
inline Real PumpLiOut(const ModelState& s) { return -s.alpha * s.l; }
inline Real PumpLiKIn(const ModelState& s) { return s.alpha / s.gamma * s.l; }

// Cotransporters, net and their influx (I) and efflux (E) parts.
inline Real NC(const ModelState& s) { return (s.na0 * s.cl0 - s.na * s.cl) * s.inc; }
inline Real KC(const ModelState& s) { return (s.k0 * s.cl0 - s.k * s.cl) * s.ikc; }
inline Real LC(const ModelState& s) { return (s.l0 * s.cl0 - s.l * s.cl) * s.ilc; }
inline Real NKCC(const ModelState& s) { return (s.na0 * s.k0 * s.cl0 * s.cl0 - s.na * s.k * s.cl * s.cl) * s.inkcc; }
inline Real LKCC(const ModelState& s) { return (s.l0 * s.k0 * s.cl0 * s.cl0 - s.l * s.k * s.cl * s.cl) * s.ilkcc; }

inline Real INC(const ModelState& s) { return s.inc * s.na0 * s.cl0; }
inline Real IKC(const ModelState& s) { return s.ikc * s.k0 * s.cl0; }
inline Real ILC(const ModelState& s) { return s.ilc * s.l0 * s.cl0; }
inline Real INKCC(const ModelState& s) { return s.inkcc * s.na0 * s.k0 * s.cl0 * s.cl0; }
inline Real ILKCC(const ModelState& s) { return s.ilkcc * s.l0 * s.k0 * s.cl0 * s.cl0; }

inline Real ENC(const ModelState& s) { return -s.na * s.cl * s.inc; }
inline Real EKC(const ModelState& s) { return -s.k * s.cl * s.ikc; }
inline Real ELC(const ModelState& s) { return -s.l * s.cl * s.ilc; }
inline Real ENKCC(const ModelState& s) { return -s.na * s.k * s.cl * s.cl * s.inkcc; }
inline Real ELKCC(const ModelState& s) { return -s.l * s.k * s.cl * s.cl * s.ilkcc; }

// Na-Li exchange: sodium in for lithium out; its parts per ion.
inline Real LN(const ModelState& s) { return (s.na0 * s.l - s.na * s.l0) * s.kp; }
inline Real ILNSodium(const ModelState& s) { return s.kp * s.na0 * s.l; }
inline Real ELNSodium(const ModelState& s) { return -s.kp * s.na * s.l0; }
inline Real ILNLithium(const ModelState& s) { return s.kp * s.na * s.l0; }
inline Real ELNLithium(const ModelState& s) { return -s.kp * s.na0 * s.l; }

}  // namespace cell
