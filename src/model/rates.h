// Net inflows and rates of change of the four internal concentrations.
#pragma once

#include <optional>

#include "model/model_state.h"
#include "model/step_constants.h"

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

// What ComputeRates sets, as plain doubles.
struct RateValues {
  double AV, VA, z, prna, prk, prl, prcl;
};

// The values ComputeRates would set, bit for bit, for expU = std::exp(s.U)
// and c the constants of s's parameters (StepConstantsOf), computed in plain
// doubles without a fault check on each operation; nullopt wherever
// ComputeRates would fault (it raises the fault there).
std::optional<RateValues> RatesInPlainDoubles(const ModelState& s, double expU, const StepConstants& c);

// The state counts as steady when |prna| + |prk| + |prcl| is below this.
inline constexpr double kSteadyStateLimit = 1E-8;

// Whether the rates of the state are steady. The sum can overflow (205),
// raised at `where`, by default the caller's line.
inline bool IsSteady(const ModelState& s, SourceLocation where = SourceLocation::current()) {
  return Real(abs(s.prna) + abs(s.prk) + abs(s.prcl), where) < kSteadyStateLimit;
}

// The OSOR ratio of the state: potassium influx through the sodium pump over
// that through K-Cl, both K-2Cl cotransporters and the channel at s.U (the
// channel in its limit form when 1 - e^U is exactly 0). nullopt when the
// denominator is exactly 0. An arithmetic fault raises it (200, 205, 207),
// the pump term first, then the denominator, then the quotient.
std::optional<double> OsorRatio(const ModelState& s);

}  // namespace cell
