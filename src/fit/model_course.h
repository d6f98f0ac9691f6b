// The model's time course at chosen Euler steps, from one in-process run of
// the simulator on a parameter file's bytes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fit/measurements.h"
#include "protocol/protocol.h"
#include "run/simulate.h"

namespace cell::fit {

using cell::kStepLength;

// The Euler step nearest to model time t >= 0 (halves round up).
long NearestStep(double t);

// The last Euler step a run with this hp makes: ten records of hp steps.
long LastStep(int hp);

// The quantities of one state, indexed by Quantity.
using StateValues = std::array<double, kQuantityCount>;

struct ModelCourse {
  bool ok = false;
  std::string failure;              // why not, in words, when !ok
  std::vector<StateValues> values;  // one per requested step
};

// Runs the simulator on the parameter file text of `p` (the bytes cellbalance
// would read from a datap.txt written for p) and takes the state after each
// of `steps` (ascending, each at most LastStep(hp)) as the time-course table
// would show it. A run that stops as steady before a requested step gives
// its final state there, since it no longer moves. A fault, a range limit,
// or a value that no parameter file can hold is a failed course.
ModelCourse RunCourse(const Parameters& p, const std::vector<long>& steps);

// The same for a run of `protocol` on `p`: p gives the parameters before
// the first change and those the protocol never sets, and `steps` are
// steps of protocol time (each at most the protocol's last step). At a
// time with a change the state is the one the change meets. A run that
// ends steady, or stops where the protocol ends it, gives its last state
// at the steps after. A resolution of the protocol that fails (a scaled
// value that is not finite) is a failed course.
ModelCourse RunCourse(const Parameters& p, const std::vector<long>& steps, const protocol::Protocol& protocol);

}  // namespace cell::fit
