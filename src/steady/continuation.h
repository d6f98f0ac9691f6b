// Pseudo-arclength continuation of a steady state in one parameter, with
// an adaptive step, and the special points on the way: folds (the
// parameter turns back), Hopf points (a complex pair of eigenvalues
// crosses the imaginary axis) and other changes of stability.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "steady/stability.h"
#include "steady/steady_system.h"

namespace cell::steady {

enum class PointKind { kStart, kRegular, kFold, kHopf, kStabilityChange, kEnd };
// "start", "regular", "fold", "hopf", "stability-change", "end".
std::string_view PointKindName(PointKind kind);

struct BranchPoint {
  double p = 0.0;
  Eigen::VectorXd y;
  Evaluation at;
  Stability stability;
  PointKind kind = PointKind::kRegular;
};

struct ContinuationSettings {
  double from = 0.0, to = 1.0;
  // The typical magnitude (> 0) of each unknown. The arclength is measured
  // in y_i / yScale_i and p / |to - from|.
  Eigen::VectorXd yScale;
  // Steps along the arclength, in those units.
  double initialStep = 0.01;
  double maxStep = 0.02;
  double minStep = 1e-7;
  int maxPoints = 20000;
  // The corrector stops when its step changes no scaled unknown by more.
  double tolerance = 1e-10;
  // Unknowns that must stay at or above 0.
  bool nonNegative = false;
  // The Euler step tested at each point (Stability::eulerStable).
  double stepLength = 0.1;
};

struct Branch {
  std::vector<BranchPoint> points;  // in the order followed; special points in their place
  // The branch was followed until p left [min(from, to), max(from, to)];
  // its last point lies on that end.
  bool reachedEnd = false;
  std::string stop;  // how the branch ended, in plain words
  int evaluations = 0;
};

// Follows the branch through `start`, a solution at p = settings.from,
// towards settings.to.
Branch Continue(SteadySystem& system, const Eigen::VectorXd& start, const ContinuationSettings& settings);

}  // namespace cell::steady
