// Morris screening: R trajectories through a grid of p levels per factor,
// each changing one factor at a time, and the elementary effects they give.
//
// The levels are 0, 1/(p-1), ..., 1 in unit coordinates (p even) and a step
// is Delta = p / (2 (p - 1)). A trajectory starts from a base level x*_i
// drawn from the p/2 levels at most 1 - Delta, a direction per factor (up:
// from x*_i to x*_i + Delta; down: the reverse) and an order of the factors;
// its k + 1 points are the start and, after step s, the start with the
// first s factors of the order moved. Run r (k + 1) + s is point s of
// trajectory r, and a trajectory is the unit the estimators keep or drop.
//
// For factor i the elementary effect of trajectory r is
//   EE_i = (f(after the step of i) - f(before it)) / (change of x_i),
// the change being +Delta or -Delta; over the kept trajectories
//   mu*_i = mean |EE_i| (Campolongo 2007), mu_i = mean EE_i,
//   sigma_i = sqrt(sum (EE_i - mu_i)^2 / (r - 1)),
// with 95% bootstrap intervals for mu* and sigma from resampled trajectories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sens/bootstrap.h"
#include "sens/random_draws.h"

namespace cell::sens {

struct MorrisDesign {
  std::size_t factors = 1;         // k >= 1
  std::uint64_t trajectories = 1;  // R >= 1
  unsigned levels = 4;             // p, even, >= 2
  std::uint64_t seed = 0;          // trajectory r is drawn from trajectory stream r
};

inline std::uint64_t TrajectorySize(const MorrisDesign& design) { return design.factors + 1; }
inline std::uint64_t RunCount(const MorrisDesign& design) { return design.trajectories * TrajectorySize(design); }

struct Trajectory {
  std::vector<unsigned> startLevel;  // level index of each factor at point 0
  std::vector<unsigned> endLevel;    // after its step
  std::vector<std::size_t> order;    // order[s] is the factor moved at step s + 1
};

// Trajectory r of the design, drawn from trajectory stream r: for each factor a base
// level (UniformBelow(p/2)) and a direction (UniformBelow(2), 1 is up), then
// the order by a Fisher-Yates shuffle from the last place down.
Trajectory MakeTrajectory(const MorrisDesign& design, std::uint64_t r);

// The unit points of the runs, in any order (runs of one trajectory
// together are cheapest).
class MorrisPoints {
 public:
  explicit MorrisPoints(const MorrisDesign& design) : design_(design), point_(design.factors) {}

  // The k coordinates in [0, 1] of run `run` (< RunCount).
  const std::vector<double>& UnitPoint(std::uint64_t run);

 private:
  MorrisDesign design_;
  std::optional<std::uint64_t> number_;
  Trajectory trajectory_;
  std::vector<double> point_;
};

struct MorrisIndex {
  double muStar = 0.0;
  Interval muStarInterval;
  double mu = 0.0;
  double sigma = 0.0;
  Interval sigmaInterval;
};

struct MorrisResult {
  std::uint64_t trajectories = 0;  // R of the design
  std::uint64_t dropped = 0;       // trajectories left out for a run without a value
  // One per factor, in factor order; empty when fewer than two trajectories
  // are kept.
  std::vector<MorrisIndex> indices;
};

// `values` holds the output of each run in run order (nullopt where a run
// has none).
MorrisResult AnalyzeMorris(const MorrisDesign& design, const std::vector<std::optional<double>>& values,
                           const BootstrapSettings& settings);

}  // namespace cell::sens
