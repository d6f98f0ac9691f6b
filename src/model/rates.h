// Net inflows and rates of change of the four internal concentrations.
#pragma once

#include "model/model_state.h"

namespace cell {

// Net inflow of each ion: the sum of its pathway terms at potential U.
struct NetInflows {
  Real Jna, Jk, Jl, Jcl;
};

// The four net inflows for the state's concentrations at the state's U.
NetInflows ComputeNetInflows(const ModelState& s);

// Sets AV, VA and z from the concentrations, and prna, prk, prl, prcl from
// the net inflows less each ion's share of the water that follows them.
// Reads the parameters, na, k, l, cl, U and A. Divides by 1 - e^U (except at
// its limit), gamma, AV and the external osmolarity; a zero divisor stops
// the run with 200, an overflow with 205.
void ComputeRates(ModelState& s);

}  // namespace cell
