#include "fit/fitter.h"

#include <ceres/ceres.h>
#include <ceres/covariance.h>
#include <glog/logging.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <numbers>
#include <thread>

#include "base/phase_hook.h"
#include "base/shortest_text.h"
#include "sweep/design.h"

namespace cell::fit {

namespace {

// The 95% point of chi-square with one degree of freedom.
constexpr double kProfileThreshold = 3.84;
// A coordinate this close to a bound, in parts of the bounds' span, is on it.
constexpr double kOnBound = 1e-6;
// Relative size of the difference steps: small beside the parameters' effect,
// large beside the root finder's tolerance on the potential (1E-11).
constexpr double kDifferenceStep = 1e-5;
// Singular values of the column-scaled Jacobian below this share of the
// largest mark combinations of parameters that the data do not determine.
constexpr double kInseparable = 1e-6;

// The weighted residuals of the model as a Ceres cost with one parameter
// block of size 1 per fitted parameter, on the optimizer's coordinates.
// Derivatives are central differences, one-sided where a bound leaves no
// room on one side, so the model is never run outside the bounds.
class CourseCost final : public ceres::CostFunction {
 public:
  explicit CourseCost(const FitProblem& problem) : problem_(problem) {
    set_num_residuals(static_cast<int>(problem.ResidualCount()));
    for (std::size_t j = 0; j < problem.ParameterCount(); ++j) mutable_parameter_block_sizes()->push_back(1);
  }

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
    const std::size_t p = problem_.ParameterCount(), n = problem_.ResidualCount();
    std::vector<double> theta(p);
    for (std::size_t j = 0; j < p; ++j) theta[j] = parameters[j][0];
    std::vector<double> r;
    ++runs_;
    if (!problem_.Residuals(theta, r, &lastFailure_)) return Failed(theta);
    std::copy(r.begin(), r.end(), residuals);
    if (jacobians == nullptr) return true;
    std::vector<double> rLo, rHi;
    for (std::size_t j = 0; j < p; ++j) {
      if (jacobians[j] == nullptr) continue;  // a block held constant
      const FitParameter& param = problem_.params()[j];
      const double lo = param.InternalFrom(), hi = param.InternalTo();
      const double h = param.log ? kDifferenceStep
                                 : kDifferenceStep * std::max(std::fabs(theta[j]), 0.01 * (hi - lo));
      double below = std::max(theta[j] - h, lo), above = std::min(theta[j] + h, hi);
      std::vector<double> at = theta;
      if (!Side(at, j, below, theta[j], r, rLo) || !Side(at, j, above, theta[j], r, rHi)) return false;
      for (std::size_t i = 0; i < n; ++i) jacobians[j][i] = (rHi[i] - rLo[i]) / (above - below);
    }
    return true;
  }

  long runs() const { return runs_; }
  const std::string& lastFailure() const { return lastFailure_; }

 private:
  // The residuals with coordinate j at `value`: those at the centre when the
  // value is the centre's.
  bool Side(std::vector<double>& at, std::size_t j, double value, double centre, const std::vector<double>& rCentre,
            std::vector<double>& out) const {
    if (value == centre) {
      out = rCentre;
      return true;
    }
    at[j] = value;
    ++runs_;
    return problem_.Residuals(at, out, &lastFailure_) || Failed(at);
  }

  // Notes where the run that just failed was made (run number runs_).
  bool Failed(const std::vector<double>& theta) const {
    failedAt_ = theta;
    failedRun_ = runs_;
    return false;
  }

  const FitProblem& problem_;
  mutable long runs_ = 0;
  mutable std::string lastFailure_;
  mutable std::vector<double> failedAt_;  // optimizer coordinates of the last failed run
  mutable long failedRun_ = 0;            // its number, from 1; 0 while none failed

 public:
  const std::vector<double>& failedAt() const { return failedAt_; }
  long failedRun() const { return failedRun_; }
};

ceres::Solver::Options SolverOptions(int maxIterations) {
  ceres::Solver::Options o;
  o.minimizer_type = ceres::TRUST_REGION;
  o.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  o.linear_solver_type = ceres::DENSE_QR;
  o.max_num_iterations = maxIterations;
  o.function_tolerance = 1e-10;
  o.gradient_tolerance = 1e-12;
  o.parameter_tolerance = 1e-10;
  o.num_threads = 1;  // the starts run side by side instead
  o.logging_type = ceres::SILENT;
  o.minimizer_progress_to_stdout = false;
  return o;
}

// A least-squares fit from `theta` (changed in place) with the parameters
// in `fixed` held where they are.
struct LocalFit {
  ceres::Solver::Summary summary;
  long runs = 0;
  std::string failure;  // the last failed run's reason
  std::vector<double> failedAt;  // where it was made (optimizer coordinates)
  long failedRun = 0;            // its number among the runs, from 1
};

// The Ceres problem of a fit over `theta`: one residual block of the
// model's course, one parameter block of size 1 per fitted parameter
// (blocks[j] points at theta[j], which must outlive it).
struct CourseProblem {
  CourseProblem(const FitProblem& fit, std::vector<double>& theta) : problem(Options()), cost(fit) {
    for (double& x : theta) blocks.push_back(&x);
    problem.AddResidualBlock(&cost, nullptr, blocks);
  }
  static ceres::Problem::Options Options() {
    ceres::Problem::Options po;
    po.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    return po;
  }
  ceres::Problem problem;
  CourseCost cost;
  std::vector<double*> blocks;
};

// Ends a Ceres solve at its next iteration once *stop is set.
class StopCallback : public ceres::IterationCallback {
 public:
  explicit StopCallback(const std::atomic<bool>* stop) : stop_(stop) {}
  ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
    return stop_ != nullptr && stop_->load() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
  }

 private:
  const std::atomic<bool>* stop_;
};

LocalFit Minimise(const FitProblem& problem, std::vector<double>& theta, const std::vector<bool>& fixed,
                  int maxIterations, const std::atomic<bool>* stop) {
  CourseProblem ceresFit(problem, theta);
  ceres::Problem& ceresProblem = ceresFit.problem;
  const std::vector<double*>& blocks = ceresFit.blocks;
  for (std::size_t j = 0; j < theta.size(); ++j) {
    ceresProblem.SetParameterLowerBound(blocks[j], 0, problem.params()[j].InternalFrom());
    ceresProblem.SetParameterUpperBound(blocks[j], 0, problem.params()[j].InternalTo());
    if (fixed[j]) ceresProblem.SetParameterBlockConstant(blocks[j]);
  }
  LocalFit fit;
  StopCallback stopCallback(stop);
  ceres::Solver::Options options = SolverOptions(maxIterations);
  options.callbacks.push_back(&stopCallback);
  ceres::Solve(options, &ceresProblem, &fit.summary);
  fit.runs = ceresFit.cost.runs();
  fit.failure = ceresFit.cost.lastFailure();
  fit.failedAt = ceresFit.cost.failedAt();
  fit.failedRun = ceresFit.cost.failedRun();
  return fit;
}

double SumOfSquares(const std::vector<double>& r) {
  double sum = 0;
  for (double x : r) sum += x * x;
  return sum;
}

// Runs task(i) for i = 0..count-1 on up to `threads` threads; no task
// starts once *stop is set.
void ForEachParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                     const std::atomic<bool>* stop) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (stop == nullptr || !stop->load()) && (i = next++) < count;) task(i);
  };
  std::vector<std::jthread> pool;
  const std::size_t extra = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0 ? 1 : 0);
  for (std::size_t t = 0; t < extra; ++t) pool.emplace_back(worker);
  worker();
}

}  // namespace

std::string FailedOutcome(const FitProblem& problem, const std::string& failure, long failedRun,
                          const std::vector<double>& failedAt) {
  const std::string why = failure.empty() ? "" : " (" + failure + ")";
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
  const LocalFit fit = Minimise(problem, theta, std::vector<bool>(p, false), maxIterations, stop);
  const ceres::Solver::Summary& s = fit.summary;
  out.runs = fit.runs;
  out.iterations = static_cast<int>(s.iterations.size()) - 1;
  if (s.iterations.empty() || s.termination_type == ceres::FAILURE || !std::isfinite(s.final_cost)) {
    out.outcome = FailedOutcome(problem, fit.failure, fit.failedRun, fit.failedAt);
    return out;
  }
  out.usable = true;
  out.internal = theta;
  for (std::size_t j = 0; j < p; ++j) out.estimate.push_back(problem.params()[j].External(theta[j]));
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

// The Jacobian of the weighted residuals at theta, n rows by p columns.
std::optional<Eigen::MatrixXd> JacobianAt(const FitProblem& problem, const std::vector<double>& theta) {
  const std::size_t n = problem.ResidualCount(), p = problem.ParameterCount();
  CourseCost cost(problem);
  std::vector<std::vector<double>> columns(p, std::vector<double>(n));
  std::vector<double*> jac;
  std::vector<const double*> params;
  for (std::size_t j = 0; j < p; ++j) {
    jac.push_back(columns[j].data());
    params.push_back(&theta[j]);
  }
  std::vector<double> r(n);
  if (!cost.Evaluate(params.data(), r.data(), jac.data())) return std::nullopt;
  Eigen::MatrixXd J(n, p);
  for (std::size_t j = 0; j < p; ++j) {
    for (std::size_t i = 0; i < n; ++i) J(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = columns[j][i];
  }
  return J;
}

// The parameters whose column of the Jacobian is 0: the data do not depend
// on them at all.
std::vector<bool> WithoutEffect(const Eigen::MatrixXd& J) {
  std::vector<bool> none(static_cast<std::size_t>(J.cols()));
  for (Eigen::Index j = 0; j < J.cols(); ++j) none[static_cast<std::size_t>(j)] = J.col(j).norm() == 0.0;
  return none;
}

// Groups of parameters whose effects on the data the Jacobian cannot tell
// apart: each parameter without effect alone, then, among the others, the
// parameters that carry a combination with (next to) no effect. With
// `atLeastOne`, the weakest combination even when it is not below the
// threshold, if nothing else was found.
std::vector<std::vector<std::size_t>> InseparableGroups(const Eigen::MatrixXd& J, bool atLeastOne) {
  const std::vector<bool> none = WithoutEffect(J);
  std::vector<std::vector<std::size_t>> groups;
  std::vector<std::size_t> effective;
  for (std::size_t j = 0; j < none.size(); ++j) {
    if (none[j]) {
      groups.push_back({j});
    } else {
      effective.push_back(j);
    }
  }
  if (effective.empty()) return groups;
  Eigen::MatrixXd scaled(J.rows(), static_cast<Eigen::Index>(effective.size()));
  for (std::size_t c = 0; c < effective.size(); ++c) {
    const Eigen::Index j = static_cast<Eigen::Index>(effective[c]);
    scaled.col(static_cast<Eigen::Index>(c)) = J.col(j) / J.col(j).norm();
  }
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
  const Eigen::VectorXd& sv = svd.singularValues();
  for (Eigen::Index k = 0; k < sv.size(); ++k) {
    const bool weakest = k == sv.size() - 1;
    if (!(sv(k) < kInseparable * sv(0)) && !(atLeastOne && weakest && groups.empty())) continue;
    std::vector<std::size_t> group;
    for (std::size_t c = 0; c < effective.size(); ++c) {
      if (std::fabs(svd.matrixV()(static_cast<Eigen::Index>(c), k)) > 0.2) group.push_back(effective[c]);
    }
    if (group.size() > 1) groups.push_back(group);
  }
  return groups;
}

// Standard errors and correlations from Ceres' covariance at the best fit.
// Parameters the data do not depend on are held at their values, so that
// the others still get standard errors; theirs stay undetermined.
void Uncertainty(const FitProblem& problem, FitResult& result) {
  const std::size_t p = problem.ParameterCount();
  const std::optional<Eigen::MatrixXd> J = JacobianAt(problem, result.internal);
  result.determined.assign(p, true);
  if (J) {
    const std::vector<bool> none = WithoutEffect(*J);
    for (std::size_t j = 0; j < p; ++j) result.determined[j] = !none[j];
  }
  std::vector<double> theta = result.internal;
  CourseProblem ceresFit(problem, theta);
  ceres::Problem& ceresProblem = ceresFit.problem;
  const std::vector<double*>& blocks = ceresFit.blocks;
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < p; ++j) {
    if (result.determined[j]) {
      free.push_back(j);
    } else {
      ceresProblem.SetParameterBlockConstant(blocks[j]);
    }
  }

  ceres::Covariance::Options co;
  co.algorithm_type = ceres::DENSE_SVD;
  co.null_space_rank = 0;  // a rank-deficient problem fails instead of hiding it
  co.num_threads = 1;
  ceres::Covariance covariance(co);
  std::vector<std::pair<const double*, const double*>> pairs;
  for (std::size_t a = 0; a < free.size(); ++a) {
    for (std::size_t b = a; b < free.size(); ++b) pairs.emplace_back(blocks[free[a]], blocks[free[b]]);
  }
  result.covarianceComputed = !free.empty() && covariance.Compute(pairs, &ceresProblem);
  if (!result.covarianceComputed) result.determined.assign(p, false);
  if (result.covarianceComputed) {
    constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    result.covariance.assign(p, std::vector<double>(p, kNone));
    for (std::size_t a = 0; a < free.size(); ++a) {
      for (std::size_t b = a; b < free.size(); ++b) {
        double c = 0;
        covariance.GetCovarianceBlock(blocks[free[a]], blocks[free[b]], &c);
        result.covariance[free[a]][free[b]] = result.covariance[free[b]][free[a]] = c * result.residualVariance;
      }
    }
    result.standardError.assign(p, kNone);
    for (std::size_t j : free) {
      const double se = std::sqrt(result.covariance[j][j]);
      result.standardError[j] = problem.params()[j].log ? result.estimate[j] * se : se;
    }
    result.correlation.assign(p, std::vector<double>(p, kNone));
    for (std::size_t i : free) {
      for (std::size_t j : free) {
        const double d = std::sqrt(result.covariance[i][i] * result.covariance[j][j]);
        result.correlation[i][j] = i == j ? 1.0 : (d > 0 ? result.covariance[i][j] / d : 0.0);
      }
    }
  }
  if (J) result.inseparable = InseparableGroups(*J, !result.covarianceComputed);
  if (!result.covarianceComputed) return;
  for (std::size_t i : free) {
    for (std::size_t j : free) {
      if (j <= i || std::fabs(result.correlation[i][j]) < kInseparableCorrelation) continue;
      bool known = false;
      for (const auto& group : result.inseparable) {
        known = known || (std::find(group.begin(), group.end(), i) != group.end() &&
                          std::find(group.begin(), group.end(), j) != group.end());
      }
      if (!known) result.inseparable.push_back({i, j});
    }
  }
}

// One half of a profile: parameter j walked from the estimate towards one
// bound (direction -1 or +1), the others refitted at each point.
struct ProfileWalk {
  std::vector<std::pair<double, double>> points;  // (internal value, rise)
  std::optional<double> crossing;                 // internal value where the rise reaches the threshold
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
    if (std::isfinite(se) && se > 0) h = std::clamp(0.5 * se, (hi - lo) * 1e-6, (hi - lo) / 10);
  }
  ProfileWalk walk;
  std::vector<double> theta = best.internal;
  std::vector<bool> fixed(theta.size(), false);
  fixed[j] = true;
  double previousValue = best.internal[j], previousRise = 0, offset = 0, step = h;
  for (int k = 0; k < kMaxPoints; ++k) {
    offset += step;
    step *= kGrowth;
    double value = best.internal[j] + direction * offset;
    const bool last = direction < 0 ? value <= bound : value >= bound;
    if (last) value = bound;
    if (value == previousValue) {
      walk.reachedBound = true;
      break;
    }
    theta[j] = value;
    double chiSquare;
    if (theta.size() == 1) {
      std::vector<double> r;
      ++walk.runs;
      if (!problem.Residuals(theta, r)) {
        walk.note = "the model failed at " + std::to_string(param.External(value));
        break;
      }
      chiSquare = SumOfSquares(r);
    } else {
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
      const double share = (kProfileThreshold - previousRise) / (rise - previousRise);
      walk.crossing = previousValue + share * (value - previousValue);
      break;
    }
    previousValue = value;
    previousRise = rise;
    if (last) {
      walk.reachedBound = true;
      break;
    }
  }
  if (!walk.crossing && !walk.reachedBound && walk.note.empty()) walk.note = "the profile stayed low for 30 points";
  for (const auto& [value, rise] : walk.points) {
    if (rise < -1e-6 * std::max(1.0, best.chiSquare / best.residualVariance)) {
      walk.note = "the profile went below the best fit: the fit may have stopped in a local minimum";
      break;
    }
  }
  return walk;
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
  options.sample = std::string(sobol ? "sobol:" : "lhs:") + std::to_string(count - 1 + skip);
  options.seed = 0;
  for (const FitParameter& param : problem.params()) {
    options.ranges.push_back(param.name + "=" + ShortestText(param.from) + ":" + ShortestText(param.to) +
                             (param.log ? ":log" : ""));
  }
  const sweep::Design points(options);
  for (std::uint64_t s = skip; s < points.PointCount(); ++s) {
    sweep::ParameterValues values = problem.base().values;
    points.Values(s, values);
    std::vector<double> start;
    for (const FitParameter& param : problem.params()) start.push_back(values[param.index]);
    starts.push_back(start);
  }
  return starts;
}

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
  result.starts.resize(starts.size());
  const std::size_t total = starts.size() + (settings.profile ? 2 * p : 0);
  std::mutex progressMutex;
  std::size_t done = 0;
  auto report = [&] {
    const std::lock_guard lock(progressMutex);
    ++done;
    if (progress) progress(done, total);
  };
  ForEachParallel(starts.size(), settings.threads, [&](std::size_t i) {
    PhaseReached("fit", i);
    result.starts[i] = RunStart(problem, starts[i], settings.maxIterations, settings.stop);
    report();
  }, settings.stop);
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
    std::vector<ProfileWalk> walks(2 * p);
    ForEachParallel(2 * p, settings.threads, [&](std::size_t w) {
      PhaseReached("profile", w);
      walks[w] = WalkProfile(problem, result, w / 2, w % 2 == 0 ? -1 : 1, settings.maxIterations, settings.stop);
      report();
    }, settings.stop);
    checkStop();
    for (std::size_t j = 0; j < p; ++j) {
      const FitParameter& param = problem.params()[j];
      const ProfileWalk& down = walks[2 * j];
      const ProfileWalk& up = walks[2 * j + 1];
      ProfileInterval interval;
      interval.note = !down.note.empty() ? down.note : up.note;
      interval.computed = (down.crossing || down.reachedBound) && (up.crossing || up.reachedBound);
      interval.lowerOpen = !down.crossing;
      interval.upperOpen = !up.crossing;
      interval.lower = down.crossing ? param.External(*down.crossing) : param.from;
      interval.upper = up.crossing ? param.External(*up.crossing) : param.to;
      for (auto it = down.points.rbegin(); it != down.points.rend(); ++it) {
        interval.points.emplace_back(param.External(it->first), it->second);
      }
      interval.points.emplace_back(result.estimate[j], 0.0);
      for (const auto& [value, rise] : up.points) interval.points.emplace_back(param.External(value), rise);
      result.profile.push_back(interval);
    }
  }
  result.runs = problem.Runs() - runsBefore;
  return result;
}

}  // namespace cell::fit
