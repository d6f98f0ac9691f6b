#include "model/rates.h"

#include "model/pathways.h"

namespace cell {

NetInflows ComputeNetInflows(const ModelState& s) {
  const ChannelFactors f = ChannelFactorsAt(s.U);
  // The cotransport terms take their formula values also when an external
  // concentration is 0, as in the closing report.
  const Real nc = NC(s), kc = KC(s), nkcc = NKCC(s), lkcc = LKCC(s), lc = LC(s);
  // Each term is formed in its own declaration, so that the first fault is
  // the same whatever order a compiler evaluates function calls in. Adding
  // a pump's outward term (-beta*na) is subtracting beta*na: the same bits.
  const Real channelNa = ChannelNa(s, f), channelK = ChannelK(s, f);
  const Real channelLi = ChannelLi(s, f), channelCl = ChannelCl(s, f);
  const Real ln = LN(s);
  const Real pumpNa = PumpNaOut(s), pumpNaK = PumpNaKIn(s), pumpLiK = PumpLiKIn(s), pumpLi = PumpLiOut(s);
  NetInflows j;
  j.Jna = channelNa + nc + nkcc + pumpNa + ln;
  j.Jk = channelK + nkcc + pumpNaK + pumpLiK + kc + lkcc;
  j.Jl = channelLi + lc + lkcc - ln + pumpLi;
  j.Jcl = channelCl + nc + 2.0 * nkcc + kc + 2.0 * lkcc + lc;
  return j;
}

void ComputeRates(ModelState& s) {
  const NetInflows j = ComputeNetInflows(s);
  const Real& na = s.na;
  const Real& k = s.k;
  const Real& l = s.l;
  const Real& cl = s.cl;

  s.AV = s.k0 + s.na0 + s.cl0 + s.l0 + s.B0 - k - na - l - cl;
  s.VA = s.A / s.AV;
  s.z = (cl - na - k - l) * s.VA / s.A;

  const Real extOsm = s.na0 + s.k0 + s.cl0 + s.l0 + s.B0;
  const Real prna = (1.0 - na / extOsm) * j.Jna - na / extOsm * (j.Jk + j.Jcl + j.Jl);
  const Real prk = (1.0 - k / extOsm) * j.Jk - k / extOsm * (j.Jna + j.Jcl + j.Jl);
  const Real prcl = (1.0 - cl / extOsm) * j.Jcl - cl / extOsm * (j.Jk + j.Jna + j.Jl);
  const Real prl = (1.0 - l / extOsm) * j.Jl - l / extOsm * (j.Jk + j.Jcl + j.Jna);
  s.prna = prna;
  s.prk = prk;
  s.prcl = prcl;
  s.prl = prl;
}

std::optional<double> OsorRatio(const ModelState& s) {
  const ChannelFactors f = ChannelFactorsAt(s.U);
  const Real pumped = PumpNaKIn(s);
  const Real ikc = IKC(s), inkcc = INKCC(s), ilkcc = ILKCC(s);
  // The potassium IChannel, added in its positive form.
  const Real denominator = ikc + inkcc + ilkcc + CationIChannel(f, s.pk, s.k0);
  if (denominator == 0.0) return std::nullopt;
  const Real ratio = pumped / denominator;
  return ratio.v;
}

// ComputeNetInflows and ComputeRates once more, on plain doubles: every term
// of pathways.h and every sum above, in the same order, on the same doubles.
// Checked arithmetic faults exactly where a plain operation gives inf or NaN
// or divides by 0; every such value reaches a result checked here (each rate
// sums all four net inflows, and a divisor is tested before it divides), so
// finite results are the checked ones, bit for bit.
std::optional<RateValues> RatesInPlainDoubles(const ModelState& s, double expU, const StepConstants& c) {
  const double A = s.A.v;
  const double na = s.na.v, k = s.k.v, l = s.l.v, cl = s.cl.v;
  const double na0 = s.na0.v, k0 = s.k0.v, cl0 = s.cl0.v, l0 = s.l0.v;
  const double extOsm = c.extOsm;
  if (!c.rateDivisorsNonZero || A == 0.0) return std::nullopt;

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

  RateValues r;
  r.AV = c.externalForAV - k - na - l - cl;
  if (r.AV == 0.0 || !std::isfinite(r.AV)) return std::nullopt;
  r.VA = A / r.AV;
  r.z = (cl - na - k - l) * r.VA / A;
  r.prna = (1.0 - na / extOsm) * Jna - na / extOsm * (Jk + Jcl + Jl);
  r.prk = (1.0 - k / extOsm) * Jk - k / extOsm * (Jna + Jcl + Jl);
  r.prcl = (1.0 - cl / extOsm) * Jcl - cl / extOsm * (Jk + Jna + Jl);
  r.prl = (1.0 - l / extOsm) * Jl - l / extOsm * (Jk + Jcl + Jna);
  for (double v : {r.VA, r.z, r.prna, r.prk, r.prcl, r.prl}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return r;
}

}  // namespace cell
