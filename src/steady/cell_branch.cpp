/*
 * Finds the steady state at one parameter value and follows it to another. Name and both values
 * are checked before any solving. The steady state then supplies the equations' state and anion
 * charge, the starting point and the scales; without one, the reason goes to branch.stop and
 * system stays null.
 */
#include "steady/cell_branch.h"

#include <algorithm>

#include "base/shortest_text.h"

namespace cell::steady {

namespace {

// Scale of an unknown relative to the largest, at least: lithium's amount
// can be a thousandth of potassium's.
constexpr double kLeastRelativeScale = 1e-3;

}  // namespace

CellBranch FollowCellBranch(Parameters p, std::string_view name, double from, double to) {
  const std::size_t index = CheckedIndex(name);
  if (!ChangesDuringRun(index)) {
    throw ParameterError(std::string(name) +
                         " sets the initial state or the record table, not the cell's steady state: it cannot be "
                         "followed");
  }
  CheckValue(index, from);
  CheckValue(index, to);
  p.Set(name, from);
  CellBranch out;
  out.start = FindSteadyState(p);
  if (!out.start.found) {
    out.branch.stop = "no steady state at " + std::string(name) + " = " + ShortestText(from) + ": " + out.start.failure;
    return out;
  }
  out.system = std::make_unique<CellSystem>(out.start.state, out.start.amounts.charge, index);
  ContinuationSettings settings;
  settings.from = from;
  settings.to = to;
  settings.nonNegative = true;
  settings.stepLength = kStepLength;
  const Eigen::Vector3d& y = out.start.amounts.y;
  const double largest = y.cwiseAbs().maxCoeff();
  // The floor keeps a small amount's scale from vanishing: amounts 3, 0.6 and 0 give scales 3, 0.6
  // and 0.003.
  settings.yScale = y.cwiseAbs().cwiseMax(kLeastRelativeScale * largest);
  out.branch = Continue(*out.system, y, settings);
  return out;
}

}  // namespace cell::steady
