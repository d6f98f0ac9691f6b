// The least-squares fit under the multistart, the uncertainty analysis and
// the profiles: the model's weighted residuals as a Ceres cost, with
// derivatives by differences, and one bounded Levenberg-Marquardt solve.
#pragma once

#include <ceres/ceres.h>

#include <atomic>
#include <string>
#include <vector>

#include "fit/fit_problem.h"

namespace cell::fit {

// The weighted residuals of the model as a Ceres cost with one parameter
// block of size 1 per fitted parameter, on the optimizer's coordinates.
// Derivatives are central differences, one-sided where a bound leaves no
// room on one side, so the model is never run outside the bounds.
class CourseCost final : public ceres::CostFunction {
 public:
  explicit CourseCost(const FitProblem& problem);

  bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override;

  long runs() const { return runs_; }
  const std::string& lastFailure() const { return lastFailure_; }
  const std::vector<double>& failedAt() const { return failedAt_; }
  long failedRun() const { return failedRun_; }

 private:
  // The residuals with coordinate j at `value`: those at the centre when the
  // value is the centre's.
  bool Side(std::vector<double>& at, std::size_t j, double value, double centre, const std::vector<double>& rCentre,
            std::vector<double>& out) const;
  // Notes where the run that just failed was made (run number runs_).
  bool Failed(const std::vector<double>& theta) const;

  const FitProblem& problem_;
  mutable long runs_ = 0;
  mutable std::string lastFailure_;
  mutable std::vector<double> failedAt_;  // optimizer coordinates of the last failed run
  mutable long failedRun_ = 0;            // its number, from 1; 0 while none failed
};

// What one least-squares fit (Minimise) gives: Ceres' summary, the model
// runs it made and the last run that failed.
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

// A bounded fit from `theta` (changed in place to where it ended), the
// parameters in `fixed` held where they are; ends at the next iteration
// once *stop is set.
LocalFit Minimise(const FitProblem& problem, std::vector<double>& theta, const std::vector<bool>& fixed,
                  int maxIterations, const std::atomic<bool>* stop);

// The sum of the squares of `r`: chi-square of weighted residuals.
double SumOfSquares(const std::vector<double>& r);

}  // namespace cell::fit
