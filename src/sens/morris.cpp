/*
 * Draws Morris trajectories and turns the outputs of their runs into screening indices.
 * MorrisPoints builds a trajectory to place the runs and AnalyzeMorris builds it again to read
 * them, so both need the same design and MakeTrajectory must stay deterministic. The effects of
 * the kept trajectories are summarised once for the estimates and once per bootstrap resample for
 * the intervals.
 */
#include "sens/morris.h"

#include <cmath>
#include <utility>

namespace cell::sens {

namespace {

// With 4 levels, levels 0 to 3 give 0, 1/3, 2/3 and 1. The top level divides to exactly 1, the
// value FactorValue compares with.
double LevelValue(const MorrisDesign& design, unsigned level) {
  return static_cast<double>(level) / static_cast<double>(design.levels - 1);
}

struct Effects {
  std::vector<double> muStar, mu, sigma;
};

// ee[t][i]: the elementary effect of factor i in kept trajectory t; `pick`
// chooses trajectories (all of them when empty).
Effects Summarise(const std::vector<std::vector<double>>& ee, std::size_t k, const std::vector<std::uint32_t>& pick) {
  const std::size_t n = pick.empty() ? ee.size() : pick.size();
  const auto at = [&](std::size_t t) -> const std::vector<double>& { return ee[pick.empty() ? t : pick[t]]; };
  Effects e;
  for (std::size_t i = 0; i < k; ++i) {
    double absolute = 0.0, sum = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      absolute += std::fabs(at(t)[i]);
      sum += at(t)[i];
    }
    const double mu = sum / static_cast<double>(n);
    double squares = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const double d = at(t)[i] - mu;
      squares += d * d;
    }
    e.muStar.push_back(absolute / static_cast<double>(n));
    e.mu.push_back(mu);
    // Divides by n - 1, so n must be at least 2; AnalyzeMorris returns early with fewer.
    e.sigma.push_back(std::sqrt(squares / static_cast<double>(n - 1)));
  }
  return e;
}

}  // namespace

Trajectory MakeTrajectory(const MorrisDesign& design, std::uint64_t r) {
  std::mt19937_64 generator = StreamGenerator(design.seed, DrawPurpose::kTrajectory, r);
  const unsigned half = design.levels / 2;
  Trajectory t;
  for (std::size_t i = 0; i < design.factors; ++i) {
    // The sequence of draws (base, then direction, factor by factor, then the shuffle) is part of
    // the result: reordering them changes the trajectories of a given seed.
    const auto base = static_cast<unsigned>(UniformBelow(generator, half));
    const bool up = UniformBelow(generator, 2) == 1;
    // With 4 levels half is 2, so base 1 goes from level 1 to 3 when up and from 3 to 1 when down.
    t.startLevel.push_back(up ? base : base + half);
    t.endLevel.push_back(up ? base + half : base);
    t.order.push_back(i);
  }
  for (std::size_t i = design.factors; i > 1; --i) {
    std::swap(t.order[i - 1], t.order[UniformBelow(generator, i)]);
  }
  return t;
}

const std::vector<double>& MorrisPoints::UnitPoint(std::uint64_t run) {
  const std::uint64_t r = run / TrajectorySize(design_);
  const std::uint64_t s = run % TrajectorySize(design_);
  // An empty number_ differs from any r, so the first call draws too.
  if (number_ != r) {
    trajectory_ = MakeTrajectory(design_, r);
    number_ = r;
  }
  // Rebuilt from the start point on each call, so the result does not depend on which run was
  // asked for before.
  for (std::size_t i = 0; i < design_.factors; ++i) point_[i] = LevelValue(design_, trajectory_.startLevel[i]);
  for (std::uint64_t step = 0; step < s; ++step) {
    const std::size_t i = trajectory_.order[step];
    point_[i] = LevelValue(design_, trajectory_.endLevel[i]);
  }
  return point_;
}

MorrisResult AnalyzeMorris(const MorrisDesign& design, const std::vector<std::optional<double>>& values,
                           const BootstrapSettings& settings) {
  const std::size_t k = design.factors;
  const std::uint64_t size = TrajectorySize(design);
  MorrisResult result;
  result.trajectories = design.trajectories;

  std::vector<std::vector<double>> ee;
  for (std::uint64_t r = 0; r < design.trajectories; ++r) {
    if (!WholeGroup(values, r, size)) {
      ++result.dropped;
      continue;
    }
    const Trajectory t = MakeTrajectory(design, r);
    std::vector<double> effects(k);
    for (std::size_t s = 0; s < k; ++s) {
      const std::size_t i = t.order[s];
      const double change = LevelValue(design, t.endLevel[i]) - LevelValue(design, t.startLevel[i]);
      // With k = 2 a trajectory has 3 runs, so trajectory 1 reads runs 3, 4 and 5. Effects are
      // stored by factor, not by step, so that trajectories with different orders line up.
      effects[i] = (*values[r * size + s + 1] - *values[r * size + s]) / change;
    }
    ee.push_back(std::move(effects));
  }
  const std::size_t n = ee.size();
  // The counts are already filled in; only the indices stay empty.
  if (n < 2) return result;
  const Effects point = Summarise(ee, k, {});

  const std::vector<Effects> replicates =
      BootstrapReplicates<Effects>(settings, n, [&](const std::vector<std::uint32_t>& pick) { return Summarise(ee, k, pick); });
  for (std::size_t i = 0; i < k; ++i) {
    std::vector<double> muStar, sigma;
    for (const Effects& e : replicates) {
      muStar.push_back(e.muStar[i]);
      sigma.push_back(e.sigma[i]);
    }
    result.indices.push_back(
        {point.muStar[i], PercentileInterval(muStar), point.mu[i], point.sigma[i], PercentileInterval(sigma)});
  }
  return result;
}

}  // namespace cell::sens
