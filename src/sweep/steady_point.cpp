/*
 * Runs the steady-state solver on a point's parameters and sorts its answer into one of three
 * outcomes, which it also converts to and from their stored names. CELLBALANCE_STEADY selects the
 * solver; without it FindSteadyPoint still returns a result, so callers need no condition of their
 * own. Names and columns are the same in both builds.
 */
#include "sweep/steady_point.h"

#ifdef CELLBALANCE_STEADY
#include "steady/steady_report.h"
#include "steady/steady_state.h"
#endif

namespace cell::sweep {

namespace {

// Both conversions search this table, so a new outcome needs a row here: without one it would be
// written as "unavailable" and read back as that.
constexpr std::array<std::pair<SteadyOutcome, std::string_view>, 3> kOutcomeNames = {{
    {SteadyOutcome::kSteady, "steady"},
    {SteadyOutcome::kNone, "none"},
    {SteadyOutcome::kUnavailable, "unavailable"},
}};

}  // namespace

std::string_view SteadyOutcomeName(SteadyOutcome outcome) {
  for (const auto& [o, name] : kOutcomeNames) {
    if (o == outcome) return name;
  }
  return "unavailable";
}

std::optional<SteadyOutcome> SteadyOutcomeOf(std::string_view name) {
  for (const auto& [o, text] : kOutcomeNames) {
    if (text == name) return o;
  }
  return std::nullopt;
}

std::vector<std::string> SteadyColumnNames() {
  std::vector<std::string> names = {"steady_outcome", "steady_failure"};
  for (const std::string& name : steady::SteadyValueNames()) names.push_back(name);
  names.insert(names.end(), {"steady_stable", std::string(kSteadyRelaxationColumn), "steady_euler_step_stable"});
  return names;
}

#ifdef CELLBALANCE_STEADY

bool SteadyStatesBuilt() { return true; }

SteadyPoint FindSteadyPoint(const Parameters& p) {
  SteadyPoint out;
  steady::SteadyState s;
  try {
    s = steady::FindSteadyState(p);
  } catch (const steady::SteadyError& e) {
    // The outcome keeps its default, kUnavailable: the solver threw, which differs from its
    // finding no steady state.
    out.failure = e.what();
    return out;
  }
  if (!s.found) {
    out.outcome = SteadyOutcome::kNone;
    out.failure = s.failure;
    return out;
  }
  out.outcome = SteadyOutcome::kSteady;
  out.values = steady::SteadyValues(s.state);
  out.stable = s.stability.stable;
  out.slowestRelaxationTime = s.stability.slowestRelaxationTime;
  out.eulerStepStable = s.stability.eulerStable;
  return out;
}

#else

bool SteadyStatesBuilt() { return false; }

SteadyPoint FindSteadyPoint(const Parameters&) {
  SteadyPoint out;
  out.failure = "this program was built without the steady-state solver (libceres-dev)";
  return out;
}

#endif

}  // namespace cell::sweep
