// Net inflows and rates of change of the four internal concentrations.
#pragma once

#include <cmath>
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
// ComputeRates would fault (it raises the fault there). Inline, so that the
// Euler step forms its update from the rates without a copy.
//
// ComputeNetInflows and ComputeRates once more, on plain doubles: every term
// of pathways.h and every sum of ComputeRates, in the same order, on the same doubles.
// Checked arithmetic faults exactly where a plain operation gives inf or NaN
// or divides by 0; every such value reaches a result checked here (each rate
// sums all four net inflows, and a divisor is tested before it divides), so
// finite results are the checked ones, bit for bit.
//
// FormRatesInPlainDoubles is the same with the four rates left unchecked: it
// returns false where AV or z is not finite or a divisor is 0, and otherwise
// leaves prna, prk, prl and prcl in r, perhaps inf or NaN, for a caller that
// checks what they reach. AV finite means each concentration and extOsm are
// (a difference of doubles is finite only if both are), and z finite means
// VA is (so is a product's every factor); every other value of ComputeRates
// reaches one of the four rates.
inline bool FormRatesInPlainDoubles(const ModelState& s, double expU, const StepConstants& c, RateValues& r) {
  const double A = s.A.v;
  const double na = s.na.v, k = s.k.v, l = s.l.v, cl = s.cl.v;
  const double na0 = s.na0.v, k0 = s.k0.v, cl0 = s.cl0.v, l0 = s.l0.v;
  const double extOsm = c.extOsm;
  if (!c.rateDivisorsNonZero || A == 0.0) return false;

  // The channel terms (CationChannel, ChlorideChannel) at U.
  const double U = s.U.v;
  const double oneMinusExpU = 1.0 - expU;
  const bool atLimit = oneMinusExpU == 0.0;
  auto cation = [&](double p, double x, double x0) {
    return atLimit ? p * (x0 - x) : p * U * (expU * x - x0) / oneMinusExpU;
  };
  const double channelNa = cation(s.pna.v, na, na0), channelK = cation(s.pk.v, k, k0);
  const double channelLi = cation(s.pl.v, l, l0);
  const double channelCl = atLimit ? s.pcl.v * (cl0 - cl) : s.pcl.v * U * (cl - expU * cl0) / oneMinusExpU;

  const double nc = (c.na0Cl0 - na * cl) * s.inc.v;
  const double kc = (c.k0Cl0 - k * cl) * s.ikc.v;
  const double lc = (c.l0Cl0 - l * cl) * s.ilc.v;
  const double nkcc = (c.na0K0Cl0Cl0 - na * k * cl * cl) * s.inkcc.v;
  const double lkcc = (c.l0K0Cl0Cl0 - l * k * cl * cl) * s.ilkcc.v;
  const double ln = (na0 * l - na * l0) * s.kp.v;
  const double pumpNa = -s.beta.v * na, pumpNaK = c.betaOverGamma * na;
  const double pumpLi = -s.alpha.v * l, pumpLiK = c.alphaOverGamma * l;
  const double Jna = channelNa + nc + nkcc + pumpNa + ln;
  const double Jk = channelK + nkcc + pumpNaK + pumpLiK + kc + lkcc;
  const double Jl = channelLi + lc + lkcc - ln + pumpLi;
  const double Jcl = channelCl + nc + 2.0 * nkcc + kc + 2.0 * lkcc + lc;

  r.AV = c.externalForAV - k - na - l - cl;
  if (r.AV == 0.0 || !std::isfinite(r.AV)) return false;
  r.VA = A / r.AV;
  r.z = (cl - na - k - l) * r.VA / A;
  if (!std::isfinite(r.z)) return false;
  r.prna = (1.0 - na / extOsm) * Jna - na / extOsm * (Jk + Jcl + Jl);
  r.prk = (1.0 - k / extOsm) * Jk - k / extOsm * (Jna + Jcl + Jl);
  r.prcl = (1.0 - cl / extOsm) * Jcl - cl / extOsm * (Jk + Jna + Jl);
  r.prl = (1.0 - l / extOsm) * Jl - l / extOsm * (Jk + Jcl + Jna);
  return true;
}

inline std::optional<RateValues> RatesInPlainDoubles(const ModelState& s, double expU, const StepConstants& c) {
  RateValues r;
  if (!FormRatesInPlainDoubles(s, expU, c, r)) return std::nullopt;
  for (double v : {r.VA, r.prna, r.prk, r.prcl, r.prl}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return r;
}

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
