// What a sweep keeps of one run: how it ended and its final state.
#pragma once

#include <optional>
#include <string_view>

#include "run/run_state.h"
#include "run/simulation.h"

namespace cell::sweep {

enum class Outcome { kComplete, kSteady, kRangeLimit, kFault };

// "complete", "steady", "range-limit" or "fault".
std::string_view OutcomeName(Outcome outcome);

struct PointResult {
  Outcome outcome = Outcome::kFault;
  int faultCode = 0;  // the exit status of a fault, else 0
  int records = 0;    // complete record lines in the table, record 0 included
  double t = 0.0;     // model time reached
  // The final state; not set for a fault.
  double U = 0.0;     // in the report's units, U * 26.7
  double na = 0.0, k = 0.0, l = 0.0, cl = 0.0;
  double VA = 0.0;    // (V/A) * 1000, as in the table
  double z = 0.0;
  std::optional<double> tLow;  // time of the low-sodium event, if any
  std::optional<double> osor;  // nullopt when its denominator is 0
};

// Derives the result from the state RunSimulation left in `run` and its
// outcome:
// - a non-zero exit status is a fault with that code;
// - otherwise a set range flag is range-limit; otherwise
//   |prna| + |prk| + |prcl| < 1E-8 (the steady-state test of the record
//   loop, true for the last rates) is steady, and anything else ended after
//   record 10 and is complete;
// - records is rec (the number of the next record), except for a fault
//   inside record 0 (rec = 1 with no Euler step begun, step = 0), which
//   leaves no complete record;
// - t is the model time after the last completed Euler step, for every
//   outcome; the rest of the state, tLow and OSOR only without a fault.
PointResult SummarizeRun(const RunState& run, const RunOutcome& outcome);

}  // namespace cell::sweep
