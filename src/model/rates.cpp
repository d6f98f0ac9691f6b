#include "model/rates.h"

#include "model/pathways.h"

namespace cell {

NetInflows ComputeNetInflows(const ModelState& s) {
  const ChannelFactors f = ChannelFactorsAt(s.U);
  // The cotransport terms take their formula values also when an external
  // concentration is 0, as in the closing report.
  const Real nc = NC(s), kc = KC(s), nkcc = NKCC(s), lkcc = LKCC(s), lc = LC(s);
  NetInflows j;
  j.Jna = ChannelNa(s, f) + nc + nkcc - s.beta * s.na + LN(s);
  j.Jk = ChannelK(s, f) + nkcc + s.beta / s.gamma * s.na + s.alpha / s.gamma * s.l + kc + lkcc;
  j.Jl = ChannelLi(s, f) + lc + lkcc - LN(s) - s.alpha * s.l;
  j.Jcl = ChannelCl(s, f) + nc + 2.0 * nkcc + kc + 2.0 * lkcc + lc;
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

}  // namespace cell
