// cellbalance's run: datap.txt in, resp.txt out, in a directory or in
// memory, with the console line and the plain words of a fault stop.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/run_state.h"
#include "run/simulate.h"

namespace cell {

// How a run ended.
struct RunOutcome {
  int exitStatus = 0;       // 0 after a complete run, else the fault code
  std::string consoleLine;  // the fault line (with CR LF), empty after a complete run
  std::string explanation;  // after a fault: one line in plain words (ExplainFault), without line end
  std::vector<std::string> warnings;  // things the run did that were probably not meant (hp below 1)
};

// A whole run in `place`: opens datap.txt and creates resp.txt, reads the
// parameters, and runs cellbalance's record table into resp.txt. Never
// throws for a fault: the outcome says how it ended, and both files are
// closed with everything written so far. `observer`, when given, sees
// every step. `run` holds the state reached.
RunOutcome RunSimulation(RunState& run, const RunPlace& place,
                         PotentialSearchMode mode = PotentialSearchMode::kFast, StepObserver* observer = nullptr);

// The same on the bytes of a parameter file, with resp.txt written to
// `resp`: the bytes cellbalance would write.
RunOutcome RunSimulationOnBytes(RunState& run, std::string_view datap, std::string& resp,
                                PotentialSearchMode mode = PotentialSearchMode::kFast,
                                StepObserver* observer = nullptr);

// Convenience for callers with no use for the run's state afterwards.
RunOutcome RunSimulation(const RunPlace& place);

}  // namespace cell
