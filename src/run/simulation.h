// The simulation run: set-up, time loop, reports, fault stop.
#pragma once

#include <string>
#include <vector>

#include "model/step_constants.h"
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
// range-limit lines (WriteRangeLimit) and returns kRangeLimit. In the fast
// mode, when the potential is found and expU is given, *expU = std::exp(s.U).
// `constants`, when given, are those of the run's parameters (StepConstantsOf).
SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast,
                              double* expU = nullptr, const StepConstants* constants = nullptr);

enum class StepOutcome { kStepped, kRangeLimit };

// One Euler step of length dt: potential search (on a range limit returns
// kRangeLimit and changes nothing else), rates, the four concentrations with
// the low-sodium test after na, the osmotic balance, t. The fast mode makes
// the rates and the update with EulerUpdateInPlainDoubles where it can; the
// literal mode always with checked arithmetic.
StepOutcome EulerStep(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast);
// The same with the constants of the run's parameters (StepConstantsOf)
// formed once by the caller: the driver, whose parameters never change.
StepOutcome EulerStep(RunState& run, const StepConstants& constants,
                      PotentialSearchMode mode = PotentialSearchMode::kFast);

// What EulerStep does after the potential search (rates, update, low-sodium
// test), in plain doubles, for expU = std::exp(s.U) and the constants of s's
// parameters (StepConstantsOf): true and the same state, bit for bit, where
// no checked operation of EulerStep would fault; false and the state
// unchanged elsewhere (the checked step then raises the fault).
bool EulerUpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants);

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
