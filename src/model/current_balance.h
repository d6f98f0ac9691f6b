// The zero-current function whose root is the membrane potential.
#pragma once

#include "model/model_state.h"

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

}  // namespace cell
