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

}  // namespace cell
