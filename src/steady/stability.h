// The eigenvalues of a steady state's Jacobian and what they say: whether
// the state is stable, how fast it is approached, and whether the
// simulator's fixed Euler step is stable there.
#pragma once

#include <complex>
#include <optional>
#include <vector>

#include <Eigen/Dense>

namespace cell::steady {

struct Stability {
  // Ordered by real part, largest first (then by imaginary part, largest
  // first, so a complex pair lists +i first).
  std::vector<std::complex<double>> eigenvalues;
  // Every real part < 0.
  bool stable = false;
  // -1/max Re(lambda) in model time, when the state is stable.
  std::optional<double> slowestRelaxationTime;
  // The step length tested, max |1 + h lambda| over the eigenvalues, and
  // whether it is < 1 (the Euler step's errors then shrink near the state).
  double stepLength = 0.0;
  double eulerFactor = 0.0;
  bool eulerStable = false;
  // Eigenvalues with a real part > 0 (a change marks a stability change).
  int unstableCount = 0;
};

// The analysis of the dynamics' Jacobian `jacobian` (square, not empty)
// for Euler steps of length `stepLength`.
Stability AnalyseStability(const Eigen::MatrixXd& jacobian, double stepLength);

}  // namespace cell::steady
