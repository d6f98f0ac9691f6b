// Newton's method with a backtracking line search for F(y, p) = 0 at a
// fixed parameter p.
#pragma once

#include <string>

#include "steady/steady_system.h"

namespace cell::steady {

struct NewtonSettings {
  int maxIterations = 100;
  // Converged when a full Newton step changes no unknown by more than
  // stepTolerance times the largest unknown's magnitude (that step is
  // taken: with quadratic convergence the result is then at rounding level).
  double stepTolerance = 1e-12;
  // The line search halves the step at most this many times.
  int maxHalvings = 40;
  // Unknowns that must stay at or above 0 (amounts): a trial point with a
  // negative one is treated as outside the domain. All of them when true.
  bool nonNegative = false;
};

struct NewtonOutcome {
  bool converged = false;
  Eigen::VectorXd y;  // the last accepted iterate (the solution when converged)
  Evaluation at;      // the evaluation at y
  int iterations = 0;   // Newton steps taken
  int evaluations = 0;  // evaluations of the system, line search included
  double residual = 0;  // max |F_i| at y
  // Why it did not converge, in plain words ("no descent along the Newton
  // direction; last residual 3.2e-05", "singular Jacobian", the system's
  // own reason for the starting point).
  std::string failure;
};

// Solves F(y, p) = 0 from `start`. Each iteration solves Fy d = -F (LU with
// partial pivoting) and halves the step until the point lies in the domain
// and 0.5 |F|^2 decreases by the Armijo fraction 1e-4 of its predicted
// decrease. The starting point must be in the domain.
NewtonOutcome SolveNewton(SteadySystem& system, const Eigen::VectorXd& start, double p,
                          const NewtonSettings& settings = {});

// max |x_i|, 0 for an empty vector.
inline double MaxNorm(const Eigen::VectorXd& x) { return x.size() == 0 ? 0.0 : x.cwiseAbs().maxCoeff(); }

}  // namespace cell::steady
