// How bootstrap intervals are drawn: replicate b resamples the kept groups
// with the generator of bootstrap stream b of the seed, so the intervals depend on the
// seed alone, not on the number of threads.
#pragma once

#include <cstdint>
#include <functional>

namespace cell::sens {

struct BootstrapSettings {
  std::uint64_t seed = 0;
  unsigned replicates = 1000;  // >= 1
  unsigned threads = 1;        // >= 1
};

// Calls work(b) for b = 0 .. replicates - 1 on up to `threads` threads;
// work must write only what belongs to replicate b.
void ForEachReplicate(const BootstrapSettings& settings, const std::function<void(unsigned)>& work);

}  // namespace cell::sens
