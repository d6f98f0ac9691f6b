#include "sens/saltelli_design.h"

#include "base/unit_interval.h"

namespace cell::sens {

SaltelliPoints::SaltelliPoints(const SaltelliDesign& design)
    : design_(design), sobol_(2 * design.factors), row_(2 * design.factors), point_(design.factors) {}

const std::vector<double>& SaltelliPoints::UnitPoint(std::uint64_t run) {
  const std::uint64_t group = run / GroupSize(design_);
  const std::uint64_t role = run % GroupSize(design_);
  if (!haveGroup_ || group != group_) {
    // seed(j) puts the generator at point j, computed from the Gray code of
    // j + 1 without stepping through the points before it.
    sobol_.seed(group);
    for (double& x : row_) x = UnitFromBits(sobol_());
    group_ = group;
    haveGroup_ = true;
  }
  const std::size_t k = design_.factors;
  for (std::size_t i = 0; i < k; ++i) point_[i] = role == kRoleB ? row_[k + i] : row_[i];
  if (role >= kRoleAB) {
    const std::size_t i = role - kRoleAB;
    point_[i] = row_[k + i];
  }
  return point_;
}

}  // namespace cell::sens
