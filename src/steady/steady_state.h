// The steady state of a cell: the state at which every ion's net flux is
// zero, with the anion charge of the run's initial state, found by Newton's
// method from the initial state (and, where that fails, from later states
// of a run), and what its eigenvalues say.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "model/model_state.h"
#include "run/flux_tables.h"
#include "run/simulate.h"
#include "steady/cell_system.h"
#include "steady/stability.h"

namespace cell::steady {

// Nothing could be computed: the parameters give no initial state to start
// from (a fault in the set-up, bad initial data). The message in plain words.
class SteadyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SteadySettings {
  // Where Newton fails from the initial state: runs of this many Euler
  // steps, each followed by another try, at most `settleRounds` of them.
  long settleSteps = 2000;
  int settleRounds = 25;
  // Newton steps of one try.
  int newtonIterations = 100;
};

struct SteadyState {
  bool found = false;
  // When not found: why, in plain words ("Newton's method did not converge
  // from the initial state nor after 50,000 steps of a run: ...").
  std::string failure;

  // When found: the state (parameters, concentrations, U, AV, VA, z and the
  // rates), its amounts, its stability and the closing report's fluxes.
  ModelState state;
  Amounts amounts;
  Stability stability;
  FluxTables fluxes{};
  double residual = 0.0;  // max |J| of sodium, potassium and lithium
  int iterations = 0;     // Newton steps of the successful try
  int evaluations = 0;    // evaluations of the equations, all tries
  long settledSteps = 0;  // Euler steps run before the successful try
};

// The steady state of `p`. SteadyError where the initial state cannot be
// set up.
SteadyState FindSteadyState(const Parameters& p, const SteadySettings& settings = {});

// The initial state of `p`, as a run sets it up (concentrations times kv,
// A = 1, AV, VA and the potential). SteadyError where set-up faults, the
// data are bad or no potential balances the current.
ModelState InitialState(const Parameters& p);

// The steady state of the cell `system` from `start`, with the state and
// the report filled in: the common last part of FindSteadyState and of a
// point of a branch. Not found when Newton does not converge.
SteadyState SolveCell(CellSystem& system, const Eigen::Vector3d& start, double p, int newtonIterations = 100);

// The state at a steady state's amounts as one of the library's records
// (t, step and the rates as they are).
Record RecordOf(const ModelState& s);

}  // namespace cell::steady
