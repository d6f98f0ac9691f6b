// How bootstrap intervals are drawn: replicate b resamples the kept groups
// with the generator of bootstrap stream b of the seed, so the intervals depend on the
// seed alone, not on the number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/parallel_for.h"

namespace cell::sens {

struct BootstrapSettings {
  std::uint64_t seed = 0;
  unsigned replicates = 1000;  // >= 1
  unsigned threads = 1;        // >= 1
  // Set (by a signal handler) to stop: no replicate starts after it.
  const std::atomic<bool>* stop = nullptr;
};

// Thrown by an analysis that a stop request ended before its result.
struct AnalysisStopped : std::runtime_error {
  AnalysisStopped() : std::runtime_error("the analysis was stopped") {}
};

// Whether `values` holds all of the `size` outputs of group `group` (the
// runs group * size to group * size + size - 1): only whole groups (Sobol
// samples, Morris trajectories) are kept for an analysis.
bool WholeGroup(const std::vector<std::optional<double>>& values, std::uint64_t group, std::uint64_t size);

// The draws of replicate b: `n` indices of kept groups, drawn uniformly with
// replacement by bootstrap stream b of the seed.
std::vector<std::uint32_t> Resample(const BootstrapSettings& settings, unsigned b, std::size_t n);

// The settings.replicates bootstrap replicates of an estimate over n kept
// groups: replicate b is estimate(Resample(settings, b, n)), on up to
// settings.threads threads. Throws AnalysisStopped when settings.stop was
// set before every replicate had run (each thread finishes the replicate it
// is in, a few milliseconds).
template <class Estimate, class Estimator>
std::vector<Estimate> BootstrapReplicates(const BootstrapSettings& settings, std::size_t n, const Estimator& estimate) {
  std::vector<Estimate> replicates(settings.replicates);
  ParallelFor(settings.replicates, settings.threads,
              [&](std::size_t b) { replicates[b] = estimate(Resample(settings, static_cast<unsigned>(b), n)); },
              settings.stop);
  if (settings.stop != nullptr && settings.stop->load()) throw AnalysisStopped();
  return replicates;
}

}  // namespace cell::sens
