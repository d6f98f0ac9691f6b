// The steady state of a run's parameters as the page draws it: dashed
// lines at the values a long run would settle at.
#pragma once

#include <string>

#include "run/simulate.h"

namespace cell::explore {

// {"outcome": "steady", "state": {"potential_mv", "sodium", "potassium",
//  "lithium", "chloride", "volume_per_anion_x1000", "anion_charge"} (the
//  record's column names), "stable", "slowestRelaxationTime" (null when
//  unstable), "eulerStepStable"}; or {"outcome": "none", "failure"} when
//  there is no steady state, {"outcome": "unavailable", "failure"} when
//  none can be computed (the initial state cannot be set up, or the
//  program was built without the steady-state solver).
std::string SteadyStateJson(const Parameters& p);

// A run's answer (ResultJson, ProtocolResultJson) with one member more,
// "steady": SteadyStateJson of `p`, the parameters the run ends with.
std::string WithSteadyState(std::string runJson, const Parameters& p);

}  // namespace cell::explore
