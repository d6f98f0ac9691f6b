/*
 * Finds how far each parameter can move from the best fit before chi-square rises past a
 * threshold. ProfileIntervals runs two walks per parameter, one towards each bound, and joins each
 * pair into an interval when all walks are over. WalkProfile steps in internal values; they are
 * converted to external ones for notes and results. The best fit's chi-square and residual
 * variance must be set beforehand, since each rise is measured against them.
 */
#include "fit/profiles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/parallel_for.h"
#include "base/phase_hook.h"
#include "fit/least_squares.h"

namespace cell::fit {

namespace {

// The 95% point of chi-square with one degree of freedom.
constexpr double kProfileThreshold = 3.84;

// One half of a profile: parameter j walked from the estimate towards one
// bound (direction -1 or +1), the others refitted at each point.
struct ProfileWalk {
  std::vector<std::pair<double, double>> points;  // (internal value, rise)
  std::optional<double> crossing;                 // internal value where the rise reaches the threshold
  // Set when the walk ends at the bound with the rise still under the threshold, so never together
  // with crossing.
  bool reachedBound = false;
  std::string note;
  long runs = 0;
};

ProfileWalk WalkProfile(const FitProblem& problem, const FitResult& best, std::size_t j, int direction,
                        int maxIterations, const std::atomic<bool>* stop) {
  constexpr int kMaxPoints = 30;
  constexpr double kGrowth = 1.3;
  const FitParameter& param = problem.params()[j];
  const double lo = param.InternalFrom(), hi = param.InternalTo();
  const double bound = direction < 0 ? lo : hi;
  double h = (hi - lo) / 20;
  if (best.covarianceComputed && best.determined[j]) {
    const double se = std::sqrt(best.covariance[j][j]);
    // Half a standard error is a natural first step, kept between a millionth and a tenth of the
    // range. With a range of 4 and an error of 0.2, h is 0.1. Without a usable error the twentieth
    // of the range stays.
    if (std::isfinite(se) && se > 0) h = std::clamp(0.5 * se, (hi - lo) * 1e-6, (hi - lo) / 10);
  }
  ProfileWalk walk;
  std::vector<double> theta = best.internal;
  std::vector<bool> fixed(theta.size(), false);
  fixed[j] = true;
  double previousValue = best.internal[j], previousRise = 0, offset = 0, step = h;
  for (int k = 0; k < kMaxPoints; ++k) {
    offset += step;
    // The growing steps put the points at h, 2.3h, 3.99h and so on from the estimate: dense near
    // the best fit, yet far-reaching within the point limit.
    step *= kGrowth;
    double value = best.internal[j] + direction * offset;
    const bool last = direction < 0 ? value <= bound : value >= bound;
    if (last) value = bound;
    // The estimate already lies on this bound, so there is no room to walk and the walk has no
    // points.
    if (value == previousValue) {
      walk.reachedBound = true;
      break;
    }
    theta[j] = value;
    double chiSquare;
    // With a single parameter nothing is left to refit, so one model run gives chi-square
    // directly.
    if (theta.size() == 1) {
      std::vector<double> r;
      ++walk.runs;
      if (!problem.Residuals(theta, r)) {
        walk.note = "the model failed at " + std::to_string(param.External(value));
        break;
      }
      chiSquare = SumOfSquares(r);
    } else {
      // The refit works on a copy. Only a successful one is taken over into theta, where it serves
      // as the start for the next point.
      std::vector<double> trial = theta;
      const LocalFit fit = Minimise(problem, trial, fixed, maxIterations, stop);
      walk.runs += fit.runs;
      if (fit.summary.termination_type == ceres::FAILURE || fit.summary.iterations.empty()) {
        walk.note = "the refit failed at " + std::to_string(param.External(value));
        break;
      }
      theta = trial;
      chiSquare = 2.0 * fit.summary.final_cost;
    }
    const double rise = (chiSquare - best.chiSquare) / best.residualVariance;
    walk.points.emplace_back(value, rise);
    if (rise >= kProfileThreshold) {
      // Linear interpolation between the last two points. Rises of 2.84 at 1.0 and 4.84 at 1.2
      // give a share of 0.5 and a crossing at 1.1. The divisor is positive, as the previous rise
      // was below the threshold.
      const double share = (kProfileThreshold - previousRise) / (rise - previousRise);
      walk.crossing = previousValue + share * (value - previousValue);
      break;
    }
    previousValue = value;
    previousRise = rise;
    // Tested after the threshold, so a crossing found at the bound itself still counts as one.
    if (last) {
      walk.reachedBound = true;
      break;
    }
  }
  if (!walk.crossing && !walk.reachedBound && walk.note.empty()) walk.note = "the profile stayed low for 30 points";
  for (const auto& [value, rise] : walk.points) {
    // The margin lets through tiny negative rises from rounding. A real drop means a better fit
    // exists, and its note replaces an earlier one.
    if (rise < -1e-6 * std::max(1.0, best.chiSquare / best.residualVariance)) {
      walk.note = "the profile went below the best fit: the fit may have stopped in a local minimum";
      break;
    }
  }
  return walk;
}

}  // namespace

std::vector<ProfileInterval> ProfileIntervals(const FitProblem& problem, const FitResult& result,
                                              const FitSettings& settings, const std::function<void()>& walked) {
  const std::size_t p = problem.ParameterCount();
  // Walk w belongs to parameter w / 2, downwards when w is even: walk 5 is parameter 2 upwards.
  std::vector<ProfileWalk> walks(2 * p);
  ParallelFor(2 * p, settings.threads, [&](std::size_t w) {
    PhaseReached("profile", w);
    walks[w] = WalkProfile(problem, result, w / 2, w % 2 == 0 ? -1 : 1, settings.maxIterations, settings.stop);
    walked();
  }, settings.stop);
  std::vector<ProfileInterval> intervals;
  for (std::size_t j = 0; j < p; ++j) {
    const FitParameter& param = problem.params()[j];
    const ProfileWalk& down = walks[2 * j];
    const ProfileWalk& up = walks[2 * j + 1];
    ProfileInterval interval;
    interval.note = !down.note.empty() ? down.note : up.note;
    // Each side must have ended at a crossing or at its bound. A failed walk, or one not begun
    // because of a stop, has neither.
    interval.computed = (down.crossing || down.reachedBound) && (up.crossing || up.reachedBound);
    interval.lowerOpen = !down.crossing;
    interval.upperOpen = !up.crossing;
    // A side without a crossing reports the parameter's bound, and the open flag tells the two
    // cases apart.
    interval.lower = down.crossing ? param.External(*down.crossing) : param.from;
    interval.upper = up.crossing ? param.External(*up.crossing) : param.to;
    // The downward walk is stored from the estimate outwards. Reversed, it joins the estimate and
    // the upward walk in one run from the lower end to the upper.
    for (auto it = down.points.rbegin(); it != down.points.rend(); ++it) {
      interval.points.emplace_back(param.External(it->first), it->second);
    }
    interval.points.emplace_back(result.estimate[j], 0.0);
    for (const auto& [value, rise] : up.points) interval.points.emplace_back(param.External(value), rise);
    intervals.push_back(interval);
  }
  return intervals;
}

}  // namespace cell::fit
