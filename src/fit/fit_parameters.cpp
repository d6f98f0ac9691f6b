/*
 * Turns --fit texts into FitParameter records and converts values between the parameter file's
 * scale and the optimizer's coordinate. ParseFitOptions runs ParseFitOption on each text in order
 * and refuses repeats. A record that comes out of the parser has from < to, a positive from if it
 * is on a log scale, and the base value inside its bounds, and Internal and External rely on this.
 */
#include "base/shortest_text.h"
#include "fit/fit_parameters.h"

#include <charconv>
#include <cmath>

#include "base/plain_number.h"
#include "base/usage_error.h"
#include "run/simulate.h"

namespace cell::fit {

namespace {

constexpr double kDefaultSpan = 100.0;  // --fit NAME: base/100 to base*100

// Lists the names ahead of kHpIndex, so it depends on hp standing after the real parameters in
// kParameters.
std::string RealNames() {
  std::string names;
  for (std::size_t i = 0; i < kHpIndex; ++i) names += (i ? " " : "") + std::string(kParameters[i].name);
  return names;
}

}  // namespace

double FitParameter::Internal(double value) const { return log ? std::log(value) : value; }

double FitParameter::External(double internal) const {
  if (!log) return internal;
  // The ends map back exactly, so a fit that stops on a bound reports the bound.
  if (internal <= InternalFrom()) return from;
  // Going through log and exp can change the last digits, so both ends return the stored bound
  // itself. This also clamps coordinates outside the bounds, but on a log scale only; a linear
  // coordinate is passed through unchanged.
  if (internal >= InternalTo()) return to;
  return std::exp(internal);
}

FitParameter ParseFitOption(const std::string& text, const Parameters& base) {
  const std::string option = "--fit " + text;
  const std::size_t equals = text.find('=');
  FitParameter p;
  // Without '=' the position is npos, and substr then takes the whole text as the name.
  p.name = text.substr(0, equals);
  const std::optional<std::size_t> index = ParameterIndex(p.name);
  if (!index) throw UsageError(option + ": '" + p.name + "' is not a parameter (the real ones: " + RealNames() + ")");
  if (*index == kHpIndex) throw UsageError(option + ": hp is a whole number of steps and cannot be fitted");
  p.index = *index;
  const double start = base.values[p.index];

  if (equals == std::string::npos) {
    // Written as a negation so that a NaN base value is refused along with zero and negative ones.
    if (!(start > 0)) {
      throw UsageError(option + ": the base value of " + p.name + " is " + ShortestText(start) +
                       ", so it needs bounds: --fit " + p.name + "=FROM:TO");
    }
    // A base value of 0.05 gives bounds 0.0005 to 5.
    p.from = start / kDefaultSpan;
    p.to = start * kDefaultSpan;
    p.log = true;
  } else {
    const std::string spec = text.substr(equals + 1);
    std::vector<std::string> parts;
    // Splits at every colon and keeps empty pieces: "0.1:10:log" gives "0.1", "10" and "log". In
    // the last round colon is npos, and the oversized length makes substr take the rest.
    for (std::size_t at = 0;;) {
      const std::size_t colon = spec.find(':', at);
      parts.push_back(spec.substr(at, colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    const bool scaleGiven = parts.size() == 3;
    if (parts.size() < 2 || parts.size() > 3 || (scaleGiven && parts[2] != "log" && parts[2] != "lin")) {
      throw UsageError(option + ": bounds are FROM:TO, FROM:TO:log or FROM:TO:lin");
    }
    const std::optional<double> from = ParseFiniteNumber(parts[0]), to = ParseFiniteNumber(parts[1]);
    if (!from) throw UsageError(option + ": FROM '" + parts[0] + "' is not a number");
    if (!to) throw UsageError(option + ": TO '" + parts[1] + "' is not a number");
    p.from = *from;
    p.to = *to;
    if (!(p.from < p.to)) throw UsageError(option + ": FROM must be below TO");
    p.log = scaleGiven && parts[2] == "log";
    if (p.log && !(p.from > 0)) throw UsageError(option + ": a log scale needs FROM > 0");
  }
  // A fit can stop on a bound, which External then returns as the estimate, so a bound has to be
  // writable as a parameter value.
  for (double bound : {p.from, p.to}) {
    if (!RealToken(bound)) {
      throw UsageError(option + ": the bound " + ShortestText(bound) + " cannot be written in a parameter file");
    }
  }
  if (!(start >= p.from && start <= p.to)) {
    throw UsageError(option + ": the base value " + ShortestText(start) + ", the first starting value, is outside " +
                     ShortestText(p.from) + ":" + ShortestText(p.to));
  }
  return p;
}

std::vector<FitParameter> ParseFitOptions(const std::vector<std::string>& texts, const Parameters& base) {
  std::vector<FitParameter> params;
  for (const std::string& text : texts) {
    FitParameter p = ParseFitOption(text, base);
    // Compares positions in the parameter file; two records with one index would both write the
    // same slot in FitProblem::ParametersAt.
    for (const FitParameter& q : params) {
      if (q.index == p.index) throw UsageError("--fit " + text + ": " + p.name + " is already fitted");
    }
    params.push_back(std::move(p));
  }
  return params;
}

}  // namespace cell::fit
