// The branch of the cell's steady states as one parameter moves, with the
// anion charge held at that of the steady state where the branch starts:
// the states a resting cell passes through when the parameter changes
// slowly (as Simulation::Set changes it during a run).
#pragma once

#include <memory>
#include <string_view>

#include "run/simulate.h"
#include "steady/continuation.h"
#include "steady/steady_state.h"

namespace cell::steady {

struct CellBranch {
  SteadyState start;  // the steady state of the parameters with NAME = FROM
  std::unique_ptr<CellSystem> system;  // the equations of the branch (null when start was not found)
  Branch branch;      // empty when start was not found
};

// Follows the steady state of `p` with parameter `name` from `from` to
// `to`. ParameterError for a name that is unknown or cannot change during a
// run (kv, the initial concentrations, hp) or a value that is not finite;
// SteadyError where the initial state at `from` cannot be set up.
CellBranch FollowCellBranch(Parameters p, std::string_view name, double from, double to);

}  // namespace cell::steady
