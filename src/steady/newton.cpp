/*
 * Solves F(y, p) = 0 for y at a fixed p by damped Newton steps. The Jacobian at the current point
 * gives a direction, backtracking along it picks a point, and that point's evaluation then serves
 * the next iteration, so y, its evaluation and its residual move together. The loop ends on a
 * residual of exactly 0, on an accepted step at rounding level, or with the reason for failure in
 * the outcome.
 */
#include "steady/newton.h"

#include <cmath>
#include <cstdio>

namespace cell::steady {

namespace {

constexpr double kArmijo = 1e-4;

std::string Number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", x);
  return text;
}

bool InDomain(const Eigen::VectorXd& y, bool nonNegative) {
  if (!y.allFinite()) return false;
  return !nonNegative || (y.array() >= 0.0).all();
}

}  // namespace

NewtonOutcome SolveNewton(SteadySystem& system, const Eigen::VectorXd& start, double p,
                          const NewtonSettings& settings) {
  NewtonOutcome out;
  out.y = start;
  std::string failure;
  ++out.evaluations;
  if (!InDomain(start, settings.nonNegative)) {
    out.failure = "the starting point has a negative or non-finite unknown";
    return out;
  }
  if (!system.Evaluate(out.y, p, out.at, failure)) {
    out.failure = "at the starting point: " + failure;
    return out;
  }
  out.residual = MaxNorm(out.at.F);
  Evaluation trial;
  for (out.iterations = 0; out.iterations < settings.maxIterations;) {
    if (out.residual == 0.0) {
      out.converged = true;
      return out;
    }
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(out.at.Fy);
    const Eigen::VectorXd step = lu.solve(-out.at.F);
    // The partial pivoting LU does not report a singular matrix, and a nearly singular one can
    // still give a finite but meaningless step, so rcond is tested too.
    if (!step.allFinite() || lu.rcond() < 1e-15) {
      out.failure = "the Jacobian is singular; last residual " + Number(out.residual);
      return out;
    }
    const double scale = MaxNorm(out.y);
    // Judged on the full step, before any halving, so a heavily damped step far from the solution
    // does not pass as convergence. With a largest unknown of 140 the default limit is 1.4e-10.
    const bool small = MaxNorm(step) <= settings.stepTolerance * scale;
    // Line search on phi = 0.5 |F|^2; along the Newton direction its slope
    // is -|F|^2.
    const double phi = 0.5 * out.at.F.squaredNorm();
    double lambda = 1.0;
    bool accepted = false;
    for (int halving = 0; halving <= settings.maxHalvings; ++halving, lambda *= 0.5) {
      const Eigen::VectorXd y = out.y + lambda * step;
      // A point outside the domain is only halved again, at no evaluation: from y = 2 with step -5
      // the trials are -3, -0.5, then 0.75.
      if (!InDomain(y, settings.nonNegative)) continue;
      ++out.evaluations;
      if (!system.Evaluate(y, p, trial, failure)) continue;
      // The slope is -2 phi, hence the factor below: from phi = 8 a full step must reach 7.9984 or
      // less, a half step 7.9992.
      const double phiTrial = 0.5 * trial.F.squaredNorm();
      // A step at rounding level is taken whatever phi does: there phi is
      // rounding noise too.
      if (small || phiTrial <= phi * (1.0 - 2.0 * kArmijo * lambda)) {
        out.y = y;
        std::swap(out.at, trial);
        out.residual = MaxNorm(out.at.F);
        accepted = true;
        break;
      }
    }
    ++out.iterations;
    if (!accepted) {
      out.failure = "no step along the Newton direction reduces the residual (last residual " +
                    Number(out.residual) + (failure.empty() ? "" : "; " + failure) + ")";
      return out;
    }
    if (small) {
      out.converged = true;
      return out;
    }
  }
  out.failure = "no convergence in " + std::to_string(settings.maxIterations) + " iterations; last residual " +
                Number(out.residual);
  return out;
}

}  // namespace cell::steady
