// Small steady-state systems with known answers, for the solvers' tests.
#pragma once

#include <cmath>
#include <functional>
#include <string>

#include "steady/steady_system.h"

namespace cell::steady::testing {

// One unknown: F(y) = f(y) with f' given, no parameter; undefined where
// `defined` says so.
class ScalarSystem : public SteadySystem {
 public:
  ScalarSystem(std::function<double(double)> f, std::function<double(double)> df,
               std::function<bool(double)> defined = [](double) { return true; })
      : f_(std::move(f)), df_(std::move(df)), defined_(std::move(defined)) {}
  int Size() const override { return 1; }
  bool Evaluate(const Eigen::VectorXd& y, double, Evaluation& e, std::string& failure) override {
    if (!defined_(y[0])) {
      failure = "outside the domain";
      return false;
    }
    e.F = Eigen::VectorXd::Constant(1, f_(y[0]));
    e.Fy = Eigen::MatrixXd::Constant(1, 1, df_(y[0]));
    e.Fp = Eigen::VectorXd::Zero(1);
    return true;
  }

 private:
  std::function<double(double)> f_, df_;
  std::function<bool(double)> defined_;
};

// dy1/dt = p - y1^2, dy2/dt = y1 - y2: steady states y1 = y2 = +-sqrt(p),
// one fold at p = 0, stable on the upper half (eigenvalues -2 y1 and -1).
class FoldSystem : public SteadySystem {
 public:
  int Size() const override { return 2; }
  bool Evaluate(const Eigen::VectorXd& y, double p, Evaluation& e, std::string&) override {
    e.F = Eigen::Vector2d(p - y[0] * y[0], y[0] - y[1]);
    e.Fy = (Eigen::Matrix2d() << -2.0 * y[0], 0.0, 1.0, -1.0).finished();
    e.Fp = Eigen::Vector2d(1.0, 0.0);
    return true;
  }
};

// The Hopf normal form about the moving centre c(p) = (1 + p, 2 - p):
// with u = y - c(p), du1/dt = p u1 - u2 - u1 |u|^2, du2/dt = u1 + p u2 -
// u2 |u|^2. Steady state y = c(p) with eigenvalues p +- i: a Hopf point at
// p = 0, stable below it.
class HopfSystem : public SteadySystem {
 public:
  int Size() const override { return 2; }
  bool Evaluate(const Eigen::VectorXd& y, double p, Evaluation& e, std::string&) override {
    const double u1 = y[0] - (1.0 + p), u2 = y[1] - (2.0 - p);
    const double r2 = u1 * u1 + u2 * u2;
    e.F = Eigen::Vector2d(p * u1 - u2 - u1 * r2, u1 + p * u2 - u2 * r2);
    Eigen::Matrix2d G;
    G << p - r2 - 2.0 * u1 * u1, -1.0 - 2.0 * u1 * u2, 1.0 - 2.0 * u1 * u2, p - r2 - 2.0 * u2 * u2;
    e.Fy = G;
    // dF/dp = (u1, u2) + G du/dp with du/dp = (-1, 1).
    e.Fp = Eigen::Vector2d(u1, u2) + G * Eigen::Vector2d(-1.0, 1.0);
    return true;
  }
};

}  // namespace cell::steady::testing
