#include "fit/fitter.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "fit/multistart.h"
#include "fit/profiles.h"
#include "fit/uncertainty.h"

namespace cell::fit {

namespace {

// A coordinate this close to a bound, in parts of the bounds' span, is on it.
constexpr double kOnBound = 1e-6;

}  // namespace

FitResult Fit(const FitProblem& problem, const FitSettings& settings, const FitProgress& progress) {
  // Ceres reports through glog, which writes to standard error unless told
  // otherwise; what it would say (a failed start, a rank-deficient
  // covariance) goes into the fit's own report instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
  const std::size_t p = problem.ParameterCount(), n = problem.ResidualCount();
  const long runsBefore = problem.Runs();
  FitResult result;
  const std::vector<std::vector<double>> starts = StartingPoints(problem, settings.starts, settings.design);
  const std::size_t total = starts.size() + (settings.profile ? 2 * p : 0);
  std::mutex progressMutex;
  std::size_t done = 0;
  auto report = [&] {
    const std::lock_guard lock(progressMutex);
    ++done;
    if (progress) progress(done, total);
  };
  result.starts = FitStarts(problem, starts, settings, report);
  const auto checkStop = [&] {
    if (settings.stop != nullptr && settings.stop->load()) throw FitStopped();
  };
  checkStop();
  for (std::size_t i = 0; i < result.starts.size(); ++i) {
    const StartOutcome& s = result.starts[i];
    if (s.usable && (!result.best || s.chiSquare < result.starts[*result.best].chiSquare)) result.best = i;
  }
  if (!result.best) {
    result.runs = problem.Runs() - runsBefore;
    return result;
  }
  const StartOutcome& best = result.starts[*result.best];
  result.estimate = best.estimate;
  result.internal = best.internal;
  result.chiSquare = best.chiSquare;
  const auto& observations = problem.data().observations;
  result.varianceEstimated = !problem.data().allSd;
  result.residualVariance = result.varianceEstimated ? result.chiSquare / static_cast<double>(n - p) : 1.0;
  if (result.varianceEstimated && !(result.residualVariance > 0)) result.residualVariance = 1e-300;  // a perfect fit

  // AIC from the Gaussian likelihood: with the sd of every value known,
  // -2 ln L = chi-square + sum ln(2 pi sd^2); otherwise the variance is a
  // further parameter, estimated as chi-square / n.
  double logSd = 0;
  for (const Observation& o : observations) {
    if (o.sd > 0) logSd += 2.0 * std::log(o.sd);
  }
  const double nd = static_cast<double>(n), pd = static_cast<double>(p);
  const double twoPi = 2.0 * std::numbers::pi;
  if (!result.varianceEstimated) {
    result.aic = result.chiSquare + nd * std::log(twoPi) + logSd + 2.0 * pd;
  } else {
    const double variance = std::max(result.chiSquare / nd, 1e-300);
    result.aic = nd * std::log(twoPi * variance) + nd + logSd + 2.0 * (pd + 1.0);
  }

  for (std::size_t j = 0; j < p; ++j) {
    const FitParameter& param = problem.params()[j];
    const double lo = param.InternalFrom(), hi = param.InternalTo(), x = result.internal[j];
    result.atBound.push_back(x - lo <= kOnBound * (hi - lo) ? -1 : (hi - x <= kOnBound * (hi - lo) ? 1 : 0));
  }
  if (const std::optional<std::vector<double>> values = problem.ModelValues(result.internal)) {
    result.modelValues = *values;
  }
  problem.Residuals(result.internal, result.residuals);
  Uncertainty(problem, result);
  checkStop();

  if (settings.profile) {
    result.profile = ProfileIntervals(problem, result, settings, report);
    checkStop();
  }
  result.runs = problem.Runs() - runsBefore;
  return result;
}

}  // namespace cell::fit
