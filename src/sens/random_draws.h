// Seeded random draws that are the same on every machine: the 64-bit
// Mersenne Twister (whose output sequence the C++ standard fixes) and
// transformations written out here, since the standard's distributions are
// free to differ between libraries.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace cell::sens {

// The SplitMix64 finaliser: a bijection of 64-bit values that spreads
// neighbouring inputs (seeds 1, 2, 3, ...) over the whole range.
std::uint64_t Mix64(std::uint64_t x);

// What a stream of draws is for: the draws of one purpose never share a
// generator with another's.
enum class DrawPurpose : std::uint64_t { kTrajectory = 1, kBootstrap = 2 };

// The generator of stream `index` of `purpose` under seed `seed`: streams
// are independent of each other and of the order in which they are used, so
// work split over threads or shards draws the same numbers as work done in
// one.
std::mt19937_64 StreamGenerator(std::uint64_t seed, DrawPurpose purpose, std::uint64_t index);

// A uniform integer in [0, n), n >= 1: 64-bit draws at or above the largest
// multiple of n are drawn again, so every result has the same number of
// draws that map to it.
std::uint64_t UniformBelow(std::mt19937_64& generator, std::uint64_t n);

// The p-quantile (0 <= p <= 1) of `values` by linear interpolation between
// order statistics: h = (n - 1) p, x[floor h] + (h - floor h)(x[floor h + 1]
// - x[floor h]) of the sorted values. Sorts `values`; n >= 1.
double Quantile(std::vector<double>& values, double p);

// A two-sided 95% percentile interval of bootstrap replicates.
struct Interval {
  double low = 0.0;
  double high = 0.0;
};

// The 2.5% and 97.5% quantiles of `replicates` (sorted in place, n >= 1).
Interval PercentileInterval(std::vector<double>& replicates);

}  // namespace cell::sens
