// Estimating parameters: Levenberg-Marquardt fits from several starts
// (Ceres Solver), standard errors and correlations from the covariance at
// the best fit, and profile-likelihood intervals.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/fit_problem.h"

namespace cell::fit {

// Two parameters correlated at least this strongly count as inseparable.
inline constexpr double kInseparableCorrelation = 0.99;

// The design the starting points after the first come from.
enum class StartDesign { kSobol, kLhs };

struct FitSettings {
  std::size_t starts = 1;   // the base values, then starts - 1 design points (StartingPoints)
  StartDesign design = StartDesign::kSobol;
  unsigned threads = 1;     // fits (and profile walks) side by side
  bool profile = false;     // profile-likelihood intervals
  int maxIterations = 200;  // per fit
  // Set (by a signal handler) to stop: the fits in progress end at their
  // next iteration, no other starts, and Fit throws FitStopped.
  const std::atomic<bool>* stop = nullptr;
};

// Thrown by Fit when settings.stop ended it before its result.
struct FitStopped : std::runtime_error {
  FitStopped() : std::runtime_error("the fit was stopped") {}
};

struct StartOutcome {
  std::vector<double> start;     // parameter values it started from
  std::vector<double> estimate;  // where it ended (empty when it failed at once)
  std::vector<double> internal;  // the same in the optimizer's coordinates
  double chiSquare = 0;          // sum of squared weighted residuals at the end
  bool usable = false;           // ended at a point where the model ran
  std::string outcome;           // in words: "converged", "stopped after N iterations", "failed: ..."
  int iterations = 0;
  long runs = 0;                 // simulation runs this start made
};

// The outcome, in words, of a start whose fit failed: that the model run at
// the start failed (for the first run), or which run of the optimizer from
// the start failed and at which parameter values (`failedAt` in the
// optimizer's coordinates), with the run's reason ("range limit") where
// one is known.
std::string FailedOutcome(const FitProblem& problem, const std::string& failure, long failedRun,
                          const std::vector<double>& failedAt);

// A profile-likelihood 95% interval of one parameter; an end that the
// profile does not cross within the bounds is open there.
struct ProfileInterval {
  bool computed = false;
  double lower = 0, upper = 0;
  bool lowerOpen = false, upperOpen = false;  // the bound, not a crossing
  std::string note;                           // what went wrong, if anything
  std::vector<std::pair<double, double>> points;  // (value, rise of chi-square) along the walk
};

struct FitResult {
  std::vector<StartOutcome> starts;
  std::optional<std::size_t> best;  // the usable start with the least chi-square

  // At the best start:
  std::vector<double> estimate, internal;
  double chiSquare = 0;      // weighted residual sum of squares
  double residualVariance = 1;  // the scale of the covariance: 1 with an sd for every value, else RSS/(n-p)
  bool varianceEstimated = false;
  double aic = 0;
  std::vector<int> atBound;  // -1 at the lower, +1 at the upper bound, else 0
  // Whether Ceres computed the covariance; parameters the data do not depend
  // on are held fixed for it, and their rows and columns are NaN.
  bool covarianceComputed = false;
  std::vector<bool> determined;                  // has a standard error
  std::vector<std::vector<double>> covariance;   // of the internal coordinates, scaled
  std::vector<double> standardError;             // in the parameters' own units (delta method on a log scale)
  std::vector<std::vector<double>> correlation;
  // Groups the data cannot tell apart: from the Jacobian, and pairs
  // correlated at |r| >= kInseparableCorrelation.
  std::vector<std::vector<std::size_t>> inseparable;
  std::vector<double> modelValues;  // the model at each observation
  std::vector<double> residuals;    // weighted, as fitted
  std::vector<ProfileInterval> profile;  // with --profile
  long runs = 0;                    // simulation runs in all
};

// Called after each start (and each profile walk) finishes: done, total.
using FitProgress = std::function<void(std::size_t done, std::size_t total)>;

// Fits from every start, keeps the best, and works out its uncertainty.
// Throws FitStopped (see FitSettings::stop).
FitResult Fit(const FitProblem& problem, const FitSettings& settings, const FitProgress& progress = {});

// The starting points, `count` in all: the base values, then the points of
// the sweeps' Sobol sample (without its first point, the centre) or
// Latin-hypercube sample (seed 0) in the box of the bounds, on each
// parameter's own scale (sweep::Design). The same points every time.
std::vector<std::vector<double>> StartingPoints(const FitProblem& problem, std::size_t count,
                                                StartDesign design = StartDesign::kSobol);

}  // namespace cell::fit
