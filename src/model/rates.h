// Net inflows and rates of change of the four internal concentrations.
#pragma once

#include <cmath>
#include <optional>

#include "model/cell_values.h"
#include "model/model_state.h"
#include "model/pathways.h"
#include "model/step_constants.h"

namespace cell {

// Net inflow of each ion: the sum of its pathway terms at potential U.
template <class T> struct NetInflowsIn {
  T Jna, Jk, Jl, Jcl;
};
using NetInflows = NetInflowsIn<Real>;

// The four net inflows of the cell c, at the potential of the factors f.
// Checked, a pathway term that faults raises the fault in pathways.h, a sum
// here; the cotransport terms first, then the channels, the exchange and the
// pumps, then the sums.
template <class T> [[gnu::always_inline]] inline NetInflowsIn<T> NetInflowsOf(const CellInputs<T>& c, const ChannelFactorsIn<T>& f) {
  // The cotransport terms take their formula values also when an external
  // concentration is 0, as in the closing report. Each term is formed in
  // its own statement, so that the first fault is the same whatever order a
  // compiler evaluates function calls in. In plain doubles the channel terms
  // come first (InTermOrder): the cotransport terms would be held in
  // registers across them and spill.
  T nc{}, kc{}, nkcc{}, lkcc{}, lc{}, channelNa{}, channelK{}, channelLi{}, channelCl{};
  InTermOrder<T>(
      [&]() __attribute__((always_inline)) {
        nc = NC(c);
        kc = KC(c);
        nkcc = NKCC(c);
        lkcc = LKCC(c);
        lc = LC(c);
      },
      [&]() __attribute__((always_inline)) {
        channelNa = ChannelNa(c, f);
        channelK = ChannelK(c, f);
        channelLi = ChannelLi(c, f);
        channelCl = ChannelCl(c, f);
      });
  // Adding a pump's outward term (-beta*na) is subtracting beta*na: the same bits.
  const T ln = LN(c);
  const T pumpNa = PumpNaOut(c), pumpNaK = PumpNaKIn(c), pumpLiK = PumpLiKIn(c), pumpLi = PumpLiOut(c);
  NetInflowsIn<T> j;
  j.Jna = channelNa + nc + nkcc + pumpNa + ln;
  j.Jk = channelK + nkcc + pumpNaK + pumpLiK + kc + lkcc;
  j.Jl = channelLi + lc + lkcc - ln + pumpLi;
  j.Jcl = channelCl + nc + 2.0 * nkcc + kc + 2.0 * lkcc + lc;
  return j;
}

// The four net inflows for the state's concentrations at the state's U.
NetInflows ComputeNetInflows(const ModelState& s);

// What the rates set: AV, VA and z from the concentrations, and prna, prk,
// prl, prcl from the net inflows less each ion's share of the water that
// follows them.
template <class T> struct RateValuesIn {
  T AV, VA, z, prna, prk, prl, prcl;
};
using RateValues = RateValuesIn<double>;

// Sets r.AV, r.VA, r.z, then r.prna, r.prk, r.prl and r.prcl, for the cell c
// at the potential of f; r is a ModelState or a RateValuesIn<T>. Divides by
// 1 - e^U (except at its limit), gamma, AV, A and the external osmolarity.
// With Reals a zero divisor stops the run with 200, an overflow with 205
// (at the line that forms the value, r.AV stored before V/A divides by it),
// and it returns true. In other arithmetics it returns false, with r partly
// set, where AV is 0 or not finite or z is not finite, and leaves the four
// rates unchecked; gamma, A and the external osmolarity must not be 0 there.
template <class T, class Rates> [[gnu::always_inline]] inline bool FormRates(const CellInputs<T>& c, const ChannelFactorsIn<T>& f, Rates& r) {
  const NetInflowsIn<T> j = NetInflowsOf(c, f);
  const CellContents<T>& v = c.in;
  r.AV = c.pre.externalForAV - v.k - v.na - v.l - v.cl;
  if (!GoesOnWithDivisor(r.AV) || !GoesOnWithValue(r.AV)) return false;
  r.VA = v.A / r.AV;
  r.z = (v.cl - v.na - v.k - v.l) * r.VA / v.A;
  if (!GoesOnWithValue(r.z)) return false;

  const T extOsm = c.pre.extOsm;
  const T prna = (1.0 - v.na / extOsm) * j.Jna - v.na / extOsm * (j.Jk + j.Jcl + j.Jl);
  const T prk = (1.0 - v.k / extOsm) * j.Jk - v.k / extOsm * (j.Jna + j.Jcl + j.Jl);
  const T prcl = (1.0 - v.cl / extOsm) * j.Jcl - v.cl / extOsm * (j.Jk + j.Jna + j.Jl);
  const T prl = (1.0 - v.l / extOsm) * j.Jl - v.l / extOsm * (j.Jk + j.Jcl + j.Jna);
  r.prna = prna;
  r.prk = prk;
  r.prcl = prcl;
  r.prl = prl;
  return true;
}

// FormRates on the state's values at the state's U, in checked arithmetic:
// sets s.AV, s.VA, s.z, s.prna, s.prk, s.prl and s.prcl. Reads the
// parameters, na, k, l, cl, U and A.
void ComputeRates(ModelState& s);

// The values ComputeRates would set, bit for bit, for expU = std::exp(s.U)
// and c the constants of s's parameters (StepConstantsOf): FormRates in
// plain doubles, without a fault check on each operation; nullopt wherever
// ComputeRates would fault (it raises the fault there). Inline, so that the
// Euler step forms its update from the rates without a copy.
//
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
  if (!c.rateDivisorsNonZero || s.A.v == 0.0) return false;
  const CellContents<double> x = CellContentsOf<double>(s);
  return FormRates(CellInputs<double>{c.parameters, x, c.products}, ChannelFactorsFrom(s.U.v, expU), r);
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
