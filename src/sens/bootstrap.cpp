#include "sens/bootstrap.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace cell::sens {

void ForEachReplicate(const BootstrapSettings& settings, const std::function<void(unsigned)>& work) {
  std::atomic<unsigned> next{0};
  const auto stopped = [&] { return settings.stop != nullptr && settings.stop->load(); };
  const auto worker = [&] {
    for (unsigned b = next++; b < settings.replicates && !stopped(); b = next++) work(b);
  };
  {
    const unsigned helpers = std::min(settings.threads, settings.replicates) - 1;
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (unsigned t = 0; t < helpers; ++t) pool.emplace_back(worker);
    worker();
  }
  if (stopped()) throw AnalysisStopped();
}

}  // namespace cell::sens
