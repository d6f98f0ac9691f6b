// The zero-current function whose root is the membrane potential.
#pragma once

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

// The doubles CurrentBalance forms from the state alone, in its order: the
// two channel sums from the left (P1 = pcl*cl0 + pk*k + pna*na + pl*l,
// P2 = pcl*cl + pk*k0 + pna*na0 + pl*l0) and the pump numerators
// Bn = (beta*na)*(1 - 1/gamma), Bl = (alpha*l)*(1 - 1/gamma). Plain doubles:
// not finite where CurrentBalance would fault forming them (NaN for gamma = 0).
struct CurrentBalanceTerms {
  double expChannels;    // P1
  double plainChannels;  // P2
  double pumpNa;         // Bn
  double pumpLi;         // Bl
};

// c: the constants of s's parameters.
inline CurrentBalanceTerms CurrentBalanceTermsOf(const ModelState& s, const StepConstants& c) {
  return {c.pclCl0 + s.pk.v * s.k.v + s.pna.v * s.na.v + s.pl.v * s.l.v,
          s.pcl.v * s.cl.v + c.pkK0 + c.pnaNa0 + c.plL0,
          s.beta.v * s.na.v * c.pumpShare, s.alpha.v * s.l.v * c.pumpShare};
}

// CurrentBalance(s, u) for u != 0 from finite terms t of s and expU = e^u
// (std::exp(u)), in plain doubles: the same operations on the same doubles in
// the same order, so the same bits wherever CurrentBalance does not fault,
// and a result that is not finite (inf or NaN) wherever it does.
inline double CurrentBalanceFromTerms(const CurrentBalanceTerms& t, double u, double expU) {
  const double tNa = t.pumpNa / u;
  const double tLi = t.pumpLi / u;
  return (t.expChannels + tNa + tLi) * expU - (t.plainChannels + tNa + tLi);
}

}  // namespace cell
