// A sweep point's steady state (cellsweep --steady, cellsens with a
// steady_ output): the one cellsteady finds for the point's parameters,
// kept beside its time course.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/simulate.h"
#include "steady/steady_columns.h"

namespace cell::sweep {

enum class SteadyOutcome { kSteady, kNone, kUnavailable };

// "steady"; "none": no steady state found (Newton's method fails from the
// initial state and from a run's later states, or an ion runs out);
// "unavailable": none could be computed (the initial state cannot be set
// up, or the program was built without the steady-state solver).
std::string_view SteadyOutcomeName(SteadyOutcome outcome);
std::optional<SteadyOutcome> SteadyOutcomeOf(std::string_view name);

struct SteadyPoint {
  SteadyOutcome outcome = SteadyOutcome::kUnavailable;
  std::string failure;  // kNone, kUnavailable: why, in plain words
  // kSteady: the values of steady::SteadyValueNames, in that order.
  std::array<double, steady::kSteadyValueCount> values{};
  bool stable = false;
  std::optional<double> slowestRelaxationTime;  // -1/max Re(lambda) when stable
  bool eulerStepStable = false;
};

// The columns a sweep database keeps of a point's steady state, in order:
// steady_outcome, steady_failure, steady_potential_mv .. steady_anion_charge,
// steady_stable (1 or 0), steady_slowest_relaxation_time,
// steady_euler_step_stable (1 or 0).
std::vector<std::string> SteadyColumnNames();
// The name of the relaxation time's column, which is also an output of cellsens.
inline constexpr std::string_view kSteadyRelaxationColumn = "steady_slowest_relaxation_time";

// Whether this build computes steady states (the solver needs Ceres,
// libceres-dev).
bool SteadyStatesBuilt();

// The steady state of `p` as cellsteady finds it.
SteadyPoint FindSteadyPoint(const Parameters& p);

// The setting of a sweep database that says whether its points hold their
// steady states ("yes" or "no"; none stored is "no").
inline constexpr const char* kSteadySetting = "steady";

}  // namespace cell::sweep
