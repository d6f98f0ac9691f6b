/*
 * Chooses the starting points of a fit and runs the optimizer from each of them. StartingPoints
 * puts the base values first and fills up with a sample over the bounds; FitStarts passes each
 * point to RunStart in parallel. Points and estimates are external parameter values, while the
 * optimizer works on internal ones, so RunStart converts on the way in and out. A start that fails
 * yields an outcome with a text, so the other starts still count.
 */
#include "fit/multistart.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/parallel_for.h"
#include "base/phase_hook.h"
#include "base/shortest_text.h"
#include "fit/least_squares.h"
#include "sweep/design.h"

namespace cell::fit {

std::string FailedOutcome(const FitProblem& problem, const std::string& failure, long failedRun,
                          const std::vector<double>& failedAt) {
  const std::string why = failure.empty() ? "" : " (" + failure + ")";
  // Run 1 is the one at the start itself, so its point needs no description. A later run is
  // described only if there is one value for each parameter.
  if (failedRun <= 1 || failedAt.size() != problem.ParameterCount()) {
    return "failed: the model run at the start failed" + why;
  }
  std::string at;
  for (std::size_t j = 0; j < failedAt.size(); ++j) {
    char value[32];
    std::snprintf(value, sizeof value, "%.6g", problem.params()[j].External(failedAt[j]));
    at += (j == 0 ? "" : ", ") + problem.params()[j].name + " = " + value;
  }
  return "failed: the model ran at the start, but run " + std::to_string(failedRun) + " of the optimizer from it failed" +
         why + " at " + at;
}

namespace {

StartOutcome RunStart(const FitProblem& problem, const std::vector<double>& start, int maxIterations,
                      const std::atomic<bool>* stop) {
  StartOutcome out;
  const std::size_t p = problem.ParameterCount();
  std::vector<double> theta(p);
  for (std::size_t j = 0; j < p; ++j) {
    out.start.push_back(start[j]);
    theta[j] = problem.params()[j].Internal(start[j]);
  }
  // All flags are false, so no parameter is held fixed. The fit leaves its end point in theta.
  const LocalFit fit = Minimise(problem, theta, std::vector<bool>(p, false), maxIterations, stop);
  const ceres::Solver::Summary& s = fit.summary;
  out.runs = fit.runs;
  // Ceres lists the evaluation at the start as iteration 0, so 11 entries mean 10 iterations.
  out.iterations = static_cast<int>(s.iterations.size()) - 1;
  if (s.iterations.empty() || s.termination_type == ceres::FAILURE || !std::isfinite(s.final_cost)) {
    out.outcome = FailedOutcome(problem, fit.failure, fit.failedRun, fit.failedAt);
    return out;
  }
  out.usable = true;
  out.internal = theta;
  for (std::size_t j = 0; j < p; ++j) out.estimate.push_back(problem.params()[j].External(theta[j]));
  // Ceres minimises half the sum of squares: a final cost of 4.2 is a chi-square of 8.4.
  out.chiSquare = 2.0 * s.final_cost;
  switch (s.termination_type) {
    case ceres::CONVERGENCE: out.outcome = "converged"; break;
    case ceres::NO_CONVERGENCE:
      out.outcome = "stopped after " + std::to_string(out.iterations) + " iterations without converging";
      break;
    default: out.outcome = "stopped: " + s.message; break;
  }
  return out;
}

}  // namespace

std::vector<std::vector<double>> StartingPoints(const FitProblem& problem, std::size_t count, StartDesign design) {
  std::vector<std::vector<double>> starts;
  if (count == 0) return starts;
  std::vector<double> base;
  for (const FitParameter& param : problem.params()) base.push_back(problem.base().values[param.index]);
  starts.push_back(base);
  if (count == 1) return starts;
  // The sweeps' sample over the box of the bounds. The Sobol sequence's
  // first point is the box's centre, which with the default bounds is the
  // base value again: it is left out.
  const bool sobol = design == StartDesign::kSobol;
  const std::size_t skip = sobol ? 1 : 0;
  sweep::DesignOptions options;
  // One start is the base already. For 8 starts, lhs asks for 7 points; sobol asks for 8 and skips
  // the first, which leaves 7 as well.
  options.sample = std::string(sobol ? "sobol:" : "lhs:") + std::to_string(count - 1 + skip);
  options.seed = 0;
  for (const FitParameter& param : problem.params()) {
    options.ranges.push_back(param.name + "=" + ShortestText(param.from) + ":" + ShortestText(param.to) +
                             (param.log ? ":log" : ""));
  }
  const sweep::Design points(options);
  for (std::uint64_t s = skip; s < points.PointCount(); ++s) {
    // Starts from the base so that the full parameter set is filled; only the fitted ones are
    // picked out below.
    sweep::ParameterValues values = problem.base().values;
    points.Values(s, values);
    std::vector<double> start;
    for (const FitParameter& param : problem.params()) start.push_back(values[param.index]);
    starts.push_back(start);
  }
  return starts;
}

std::vector<StartOutcome> FitStarts(const FitProblem& problem, const std::vector<std::vector<double>>& starts,
                                    const FitSettings& settings, const std::function<void()>& fitted) {
  // Sized in advance, so each thread writes only its own element and the results keep the order of
  // the starts. A start not begun because of a stop keeps a default outcome.
  std::vector<StartOutcome> outcomes(starts.size());
  ParallelFor(starts.size(), settings.threads, [&](std::size_t i) {
    PhaseReached("fit", i);
    outcomes[i] = RunStart(problem, starts[i], settings.maxIterations, settings.stop);
    // Called inside the parallel body, so it must bear calls from several threads at once.
    fitted();
  }, settings.stop);
  return outcomes;
}

}  // namespace cell::fit
