/*
 * Seeds reproducible generators, draws unbiased integers from them and reads quantiles off
 * samples. UniformBelow may take more than one output of the generator, so the order of calls on a
 * stream decides what each gets.
 */
#include "sens/random_draws.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace cell::sens {

std::uint64_t Mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

std::mt19937_64 StreamGenerator(std::uint64_t seed, DrawPurpose purpose, std::uint64_t index) {
  // Mixing between the additions keeps the parts apart: a plain sum would give seed 1 with index 2
  // the stream of seed 2 with index 1.
  return std::mt19937_64(Mix64(Mix64(Mix64(seed) + static_cast<std::uint64_t>(purpose)) + index));
}

std::uint64_t UniformBelow(std::mt19937_64& generator, std::uint64_t n) {
  // 2^64 mod n, computed as (2^64 - n) mod n in 64-bit arithmetic; the
  // accepted draws are 0 .. 2^64 - rest - 1, a whole number of blocks of n.
  const std::uint64_t rest = (0 - n) % n;
  for (;;) {
    const std::uint64_t x = generator();
    // For n = 3 rest is 1, so only 2^64 - 1 is redrawn. When n divides 2^64, 0 - rest would be 0
    // and refuse every draw, hence the first test.
    if (rest == 0 || x < 0 - rest) return x % n;
  }
}

double Quantile(std::vector<double>& values, double p) {
  std::sort(values.begin(), values.end());
  const double h = static_cast<double>(values.size() - 1) * p;
  const double below = std::floor(h);
  const auto i = static_cast<std::size_t>(below);
  // At p = 1, or with a single value, there is no upper neighbour to interpolate towards.
  if (i + 1 >= values.size()) return values.back();
  return values[i] + (h - below) * (values[i + 1] - values[i]);
}

Interval PercentileInterval(std::vector<double>& replicates) {
  const double low = Quantile(replicates, 0.025);
  const double high = Quantile(replicates, 0.975);
  return {low, high};
}

}  // namespace cell::sens
