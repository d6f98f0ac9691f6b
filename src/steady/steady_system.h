// A system of steady-state equations F(y, p) = 0 in n unknowns y and one
// parameter p, with its exact derivatives: what the Newton solver, the
// stability analysis and the continuation work on. The cell is one such
// system (cell_system.h); the tests add small ones with known answers.
#pragma once

#include <string>

#include <Eigen/Dense>

namespace cell::steady {

// F and its derivatives at one point (y, p).
struct Evaluation {
  Eigen::VectorXd F;   // the residual
  Eigen::MatrixXd Fy;  // dF/dy, n x n
  Eigen::VectorXd Fp;  // dF/dp
  // Near the point the dynamics are dy/dt = rateFactor * F(y, p), with
  // rateFactor > 0; at a steady state (F = 0) their Jacobian is
  // rateFactor * Fy.
  double rateFactor = 1.0;
};

class SteadySystem {
 public:
  virtual ~SteadySystem() = default;
  // The number of unknowns n.
  virtual int Size() const = 0;
  // Evaluates F, Fy, Fp and rateFactor at (y, p) into `e`. Returns false,
  // with the reason in plain words in `failure`, where the equations have
  // no value (outside the domain: a negative amount, no potential in the
  // search interval, an arithmetic fault). Not const: a system may keep
  // what it learnt at the last point (a starting guess) to be faster at the
  // next; the values do not depend on it.
  virtual bool Evaluate(const Eigen::VectorXd& y, double p, Evaluation& e, std::string& failure) = 0;
};

}  // namespace cell::steady
