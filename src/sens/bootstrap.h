// How bootstrap intervals are drawn: replicate b resamples the kept groups
// with the generator of bootstrap stream b of the seed, so the intervals depend on the
// seed alone, not on the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>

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

// Calls work(b) for b = 0 .. replicates - 1 on up to `threads` threads;
// work must write only what belongs to replicate b. Throws AnalysisStopped
// when settings.stop was set before every replicate had run (each thread
// finishes the replicate it is in, a few milliseconds).
void ForEachReplicate(const BootstrapSettings& settings, const std::function<void(unsigned)>& work);

}  // namespace cell::sens
