/*
 * Tests groups of runs for missing values and draws resampled group indices. Each call to Resample
 * builds its own generator from seed and b, so replicates can run in any order or in parallel.
 */
#include "sens/bootstrap.h"

#include "sens/random_draws.h"

namespace cell::sens {

bool WholeGroup(const std::vector<std::optional<double>>& values, std::uint64_t group, std::uint64_t size) {
  for (std::uint64_t m = 0; m < size; ++m) {
    // The index is used as it comes, so values must hold at least (group + 1) * size entries;
    // group 2 of size 4 reads 8 to 11.
    if (!values[group * size + m]) return false;
  }
  return true;
}

std::vector<std::uint32_t> Resample(const BootstrapSettings& settings, unsigned b, std::size_t n) {
  std::mt19937_64 generator = StreamGenerator(settings.seed, DrawPurpose::kBootstrap, b);
  std::vector<std::uint32_t> pick(n);
  for (auto& p : pick) p = static_cast<std::uint32_t>(UniformBelow(generator, n));
  return pick;
}

}  // namespace cell::sens
