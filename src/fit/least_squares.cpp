/*
 * Runs one bounded Levenberg-Marquardt fit over the model's weighted residuals. Minimise binds the
 * caller's theta to a Ceres problem, and Ceres calls CourseCost::Evaluate for residuals and, when
 * it asks, derivatives. Evaluate counts its model runs and notes the last failed one, which
 * Minimise copies out after the solve. These notes are unsynchronised mutable members, so
 * concurrent fits each need their own cost.
 */
#include "fit/least_squares.h"

#include <algorithm>
#include <cmath>

namespace cell::fit {

namespace {

// Relative size of the difference steps: small beside the parameters' effect,
// large beside the root finder's tolerance on the potential (1E-11).
constexpr double kDifferenceStep = 1e-5;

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

}  // namespace

// One block per parameter, rather than one block of size p, lets Minimise hold a single parameter
// constant.
CourseCost::CourseCost(const FitProblem& problem) : problem_(problem) {
  set_num_residuals(static_cast<int>(problem.ResidualCount()));
  for (std::size_t j = 0; j < problem.ParameterCount(); ++j) mutable_parameter_block_sizes()->push_back(1);
}

bool CourseCost::Evaluate(double const* const* parameters, double* residuals, double** jacobians) const {
  const std::size_t p = problem_.ParameterCount(), n = problem_.ResidualCount();
  std::vector<double> theta(p);
  for (std::size_t j = 0; j < p; ++j) theta[j] = parameters[j][0];
  std::vector<double> r;
  // Counted before the run, so a failure in the very first run is number 1. With three free
  // parameters away from their bounds, a call with derivatives makes 1 + 2 * 3 = 7 runs.
  ++runs_;
  if (!problem_.Residuals(theta, r, &lastFailure_)) return Failed(theta);
  std::copy(r.begin(), r.end(), residuals);
  if (jacobians == nullptr) return true;
  std::vector<double> rLo, rHi;
  for (std::size_t j = 0; j < p; ++j) {
    if (jacobians[j] == nullptr) continue;  // a block held constant
    const FitParameter& param = problem_.params()[j];
    const double lo = param.InternalFrom(), hi = param.InternalTo();
    // The floor of 1% of the span keeps the step above zero at theta = 0: with bounds 0 to 10, h =
    // 1e-5 * 0.1 = 1e-6.
    const double h = param.log ? kDifferenceStep
                               : kDifferenceStep * std::max(std::fabs(theta[j]), 0.01 * (hi - lo));
    double below = std::max(theta[j] - h, lo), above = std::min(theta[j] + h, hi);
    std::vector<double> at = theta;
    if (!Side(at, j, below, theta[j], r, rLo) || !Side(at, j, above, theta[j], r, rHi)) return false;
    // Divides by the distance left after clamping, not 2h: with theta on its lower bound, below
    // equals theta and the width is just h.
    for (std::size_t i = 0; i < n; ++i) jacobians[j][i] = (rHi[i] - rLo[i]) / (above - below);
  }
  return true;
}

bool CourseCost::Side(std::vector<double>& at, std::size_t j, double value, double centre,
                      const std::vector<double>& rCentre, std::vector<double>& out) const {
  if (value == centre) {
    out = rCentre;
    return true;
  }
  // The second call for the same j overwrites the first one's value, so `at` needs no reset
  // between them.
  at[j] = value;
  ++runs_;
  return problem_.Residuals(at, out, &lastFailure_) || Failed(at);
}

// Returns false so that callers can pass it straight on; Ceres reads false from Evaluate as a
// failed evaluation.
bool CourseCost::Failed(const std::vector<double>& theta) const {
  failedAt_ = theta;
  failedRun_ = runs_;
  return false;
}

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
  // A failedRun above 0 does not mean the solve failed: Ceres can reject a failed trial step and
  // go on.
  fit.runs = ceresFit.cost.runs();
  fit.failure = ceresFit.cost.lastFailure();
  fit.failedAt = ceresFit.cost.failedAt();
  fit.failedRun = ceresFit.cost.failedRun();
  return fit;
}

// Twice the cost Ceres reports, which carries a factor of one half: residuals 1 and -2 give 5
// here, 2.5 there.
double SumOfSquares(const std::vector<double>& r) {
  double sum = 0;
  for (double x : r) sum += x * x;
  return sum;
}

}  // namespace cell::fit
