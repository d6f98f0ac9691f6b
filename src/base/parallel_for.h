// Work shared out over threads: the one thread fan-out of the programs (the
// starts of a fit, its profile walks, the bootstrap of a study).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace cell {

// Calls task(i) once for each i from 0 to count - 1, on up to `threads`
// threads (the calling one among them; 0 counts as 1), taking the next i as
// a thread becomes free; a task writes only what belongs to its i. No task
// starts once *stop is set (the ones running finish), nor after a task has
// thrown: the first exception is thrown again here, once every thread has
// ended. Whether *stop cut the work short is for the caller to check.
inline void ParallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                        const std::atomic<bool>* stop = nullptr) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const auto stopped = [&] { return stop != nullptr && stop->load(); };
  const auto worker = [&] {
    for (std::size_t i; !stopped() && !failed.load() && (i = next++) < count;) {
      try {
        task(i);
      } catch (...) {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        failed = true;
      }
    }
  };
  {
    const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0 ? 1 : 0);
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(worker);
    worker();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace cell
