/*
 * Evaluates the rate formulas for a ModelState in checked arithmetic, with the channel factors
 * taken afresh from s.U at each call.
 */
#include "model/rates.h"

#include "model/pathways.h"

namespace cell {

NetInflows ComputeNetInflows(const ModelState& s) {
  const CheckedCell c = CheckedCellOf(s);
  return NetInflowsOf(c.inputs(), ChannelFactorsAt(s.U));
}

void ComputeRates(ModelState& s) {
  const CheckedCell c = CheckedCellOf(s);
  FormRates(c.inputs(), ChannelFactorsAt(s.U), s);
}

std::optional<double> OsorRatio(const ModelState& s) {
  const ChannelFactors f = ChannelFactorsAt(s.U);
  const Real pumped = PumpNaKIn(s);
  const Real ikc = IKC(s), inkcc = INKCC(s), ilkcc = ILKCC(s);
  // The potassium IChannel, added in its positive form.
  const Real denominator = ikc + inkcc + ilkcc + CationIChannel(f, s.pk, s.k0);
  // This exact test comes before the division, which would otherwise raise 200 and stop the run.
  if (denominator == 0.0) return std::nullopt;
  const Real ratio = pumped / denominator;
  return ratio.v;
}

}  // namespace cell
