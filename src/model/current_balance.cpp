#include "model/current_balance.h"

namespace cell {

Real CurrentBalance(const ModelState& s, Real u) {
  if (u == 0.0) {
    // The pump terms have the limit (e^u - 1)/u -> 1 here.
    const Real tNa0 = s.beta * s.na * (1.0 - 1.0 / s.gamma);
    const Real tLi0 = s.alpha * s.l * (1.0 - 1.0 / s.gamma);
    return (s.pcl * s.cl0 + s.pk * s.k + s.pna * s.na + s.pl * s.l + tNa0 + tLi0) -
           (s.pcl * s.cl + s.pk * s.k0 + s.pna * s.na0 + s.pl * s.l0);
  }
  const Real tNa = s.beta * s.na * (1.0 - 1.0 / s.gamma) / u;
  const Real tLi = s.alpha * s.l * (1.0 - 1.0 / s.gamma) / u;
  const Real plainSum = s.pcl * s.cl + s.pk * s.k0 + s.pna * s.na0 + s.pl * s.l0 + tNa + tLi;
  const Real expSum = s.pcl * s.cl0 + s.pk * s.k + s.pna * s.na + s.pl * s.l + tNa + tLi;
  return expSum * exp(u) - plainSum;
}

}  // namespace cell
