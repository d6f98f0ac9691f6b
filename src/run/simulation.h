// The simulation run: set-up, time loop, reports, fault stop.
#pragma once

#include <string>
#include <vector>

#include "run/fault_explanation.h"  // for RunSimulation
#include "run/run_state.h"
#include "solver/potential_solver.h"

namespace cell {

// How a run ended.
struct RunOutcome {
  int exitStatus = 0;       // 0 after a complete run, else the fault code
  std::string consoleLine;  // the fault line (with CR LF), empty after a complete run
  std::string explanation;  // after a fault: one line in plain words (ExplainFault), without line end
  std::vector<std::string> warnings;  // things the run did that were probably not meant (hp below 1)
};

// Which potential search a run uses. Both give identical results; the
// literal one follows the scan and the ten root-finder runs step by step,
// the fast one (FastPotentialSearch) certifies most of the scan's signs from
// a few values and makes only the tenth root-finder run.
enum class PotentialSearchMode { kFast, kLiteral };

// Watches a run step by step, for callers that need the state between the
// records of the time course. Observing changes nothing in the run or in
// what it writes.
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  // Called with the state of record 0 (step 0, after the initial potential
  // search) and after every completed Euler step (step 1, 2, ...): the
  // concentrations, VA and t after the step, U and the rates from its start,
  // as a record line written at that moment would show them. Returning false
  // ends the time course there, as a range limit would (without its lines):
  // the closing report of that state follows.
  virtual bool Observe(const ModelState& s, long step) = 0;
};

// The potential search of the driver: unach = -6.5, ukon = 0.2, the scan,
// then SolvePotential. On a range limit sets s.rangeFlag, writes the three
// range-limit lines (WriteRangeLimit) and returns kRangeLimit.
SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast);

enum class StepOutcome { kStepped, kRangeLimit };

// One Euler step of length dt: potential search (on a range limit returns
// kRangeLimit and changes nothing else), rates, the four concentrations with
// the low-sodium test after na, the osmotic balance, t.
StepOutcome EulerStep(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast);

// A whole run in `place`; never throws for a fault: the outcome says how it
// ended, and both files are closed with everything written so far.
// `observer`, when given, sees every step.
RunOutcome RunSimulation(RunState& run, const RunPlace& place,
                         PotentialSearchMode mode = PotentialSearchMode::kFast, StepObserver* observer = nullptr);

// A whole run on the bytes of a parameter file, with resp.txt written to
// `resp` (in one piece at the end): the bytes cellbalance would write.
RunOutcome RunSimulationOnBytes(RunState& run, std::string_view datap, std::string& resp,
                                PotentialSearchMode mode = PotentialSearchMode::kFast,
                                StepObserver* observer = nullptr);

// Convenience for callers with no use for the run's state afterwards.
RunOutcome RunSimulation(const RunPlace& place);

}  // namespace cell
