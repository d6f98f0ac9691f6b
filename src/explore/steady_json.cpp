/*
 * Finds the steady state of a parameter set and writes it as a JSON object, which WithSteadyState
 * can splice into a run's answer. The "outcome" member tells the cases apart: "steady" with the
 * state and its stability, "none" when the search found nothing, and "unavailable" when the solver
 * threw SteadyError or was not built in. None of these cases throws to the caller, so a run's own
 * results still go out.
 */
#include "explore/steady_json.h"

#include "explore/json.h"

#ifdef CELLBALANCE_STEADY
#include "steady/steady_report.h"
#include "steady/steady_state.h"
#endif

namespace cell::explore {

namespace {

std::string Failure(std::string_view outcome, std::string_view failure) {
  std::string out = "{\"outcome\":";
  AppendJsonString(out, outcome);
  out += ",\"failure\":";
  AppendJsonString(out, failure);
  return out + '}';
}

}  // namespace

std::string SteadyStateJson(const Parameters& p) {
#ifdef CELLBALANCE_STEADY
  steady::SteadyState s;
  try {
    s = steady::FindSteadyState(p);
  } catch (const steady::SteadyError& e) {
    return Failure("unavailable", e.what());
  }
  if (!s.found) return Failure("none", s.failure);
  std::string out = "{\"outcome\":\"steady\",\"state\":{";
  const auto names = steady::SteadyValueNames();
  const auto values = steady::SteadyValues(s.state);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    // Drops the common prefix, so "steady_x" becomes "x". Every name must be at least as long as
    // the prefix, or substr throws.
    AppendJsonString(out, std::string_view(names[i]).substr(std::string_view("steady_").size()));
    out += ':';
    AppendJsonNumber(out, values[i]);
  }
  out += "},\"stable\":";
  out += s.stability.stable ? "true" : "false";
  out += ",\"slowestRelaxationTime\":";
  if (s.stability.slowestRelaxationTime) {
    AppendJsonNumber(out, *s.stability.slowestRelaxationTime);
  } else {
    out += "null";
  }
  out += ",\"eulerStepStable\":";
  out += s.stability.eulerStable ? "true" : "false";
  return out + '}';
#else
  (void)p;
  return Failure("unavailable", "this cellexplore was built without the steady-state solver (libceres-dev)");
#endif
}

std::string WithSteadyState(std::string runJson, const Parameters& p) {
  // runJson must be an object with at least one member and end in its brace: the text added begins
  // with a comma, which would be invalid after an empty object.
  runJson.pop_back();  // the object's closing brace
  return runJson + ",\"steady\":" + SteadyStateJson(p) + '}';
}

}  // namespace cell::explore
