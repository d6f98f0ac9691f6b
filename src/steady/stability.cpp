/*
 * Sorts a Jacobian's eigenvalues and derives from them the stability of the state and of an Euler
 * step there.
 */
#include "steady/stability.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Eigenvalues>

namespace cell::steady {

Stability AnalyseStability(const Eigen::MatrixXd& jacobian, double stepLength) {
  Stability s;
  const Eigen::EigenSolver<Eigen::MatrixXd> solver(jacobian, /*computeEigenvectors=*/false);
  for (Eigen::Index i = 0; i < solver.eigenvalues().size(); ++i) s.eigenvalues.push_back(solver.eigenvalues()[i]);
  std::sort(s.eigenvalues.begin(), s.eigenvalues.end(), [](std::complex<double> a, std::complex<double> b) {
    return a.real() != b.real() ? a.real() > b.real() : a.imag() > b.imag();
  });
  // The sort puts the largest real part in front, which needs at least one eigenvalue. A largest
  // real part of exactly 0 counts as not stable.
  const double largest = s.eigenvalues.front().real();
  s.stable = largest < 0.0;
  if (s.stable) s.slowestRelaxationTime = -1.0 / largest;
  s.stepLength = stepLength;
  for (const std::complex<double>& lambda : s.eigenvalues) {
    // A stable state can still fail this test: with h = 0.1 and lambda = -25 the factor is |1 -
    // 2.5| = 1.5.
    s.eulerFactor = std::max(s.eulerFactor, std::abs(1.0 + stepLength * lambda));
    if (lambda.real() > 0.0) ++s.unstableCount;
  }
  s.eulerStable = s.eulerFactor < 1.0;
  return s;
}

}  // namespace cell::steady
