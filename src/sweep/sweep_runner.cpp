#include "sweep/sweep_runner.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sweep/output_dir.h"

namespace cell::sweep {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkPoints = 32;             // points a thread takes at a time
constexpr std::size_t kCommitPoints = 4096;          // a transaction holds at most this many points ...
constexpr auto kCommitInterval = std::chrono::milliseconds(250);  // ... or what came in this time
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// The points of the shard that are still to run, handed out in chunks.
class PointQueue {
 public:
  PointQueue(const SweepStore& store, const Shard& shard, std::uint64_t total) : shard_(shard), total_(total) {
    if (store.StoredPointCount() == 0) return;
    stored_.assign(static_cast<std::size_t>((total + 63) / 64), 0);
    store.ForEachStoredPoint([&](std::uint64_t point) {
      if (point >= shard_.index && (point - shard_.index) % shard_.count == 0) {
        const std::uint64_t k = (point - shard_.index) / shard_.count;
        if (k < total_) {
          stored_[static_cast<std::size_t>(k / 64)] |= std::uint64_t{1} << (k % 64);
          ++alreadyStored_;
        }
      }
      return true;
    });
  }

  std::uint64_t alreadyStored() const { return alreadyStored_; }

  // The next points to run (empty at the end).
  std::vector<std::uint64_t> Take() {
    std::vector<std::uint64_t> points;
    std::lock_guard lock(mutex_);
    while (next_ < total_ && points.size() < kChunkPoints) {
      const std::uint64_t k = next_++;
      if (!stored_.empty() && (stored_[static_cast<std::size_t>(k / 64)] >> (k % 64) & 1) != 0) continue;
      points.push_back(ShardPoint(shard_, k));
    }
    return points;
  }

 private:
  Shard shard_;
  std::uint64_t total_;
  std::vector<std::uint64_t> stored_;  // one bit per point of the shard, only when resuming
  std::uint64_t alreadyStored_ = 0;
  std::mutex mutex_;
  std::uint64_t next_ = 0;
};

void WritePointFiles(const fs::path& dir, const std::string& datap, const std::string& resp) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot create " + FileError(dir, error.value()));
  WriteFileAtomically(dir / "datap.txt", datap);
  WriteFileAtomically(dir / "resp.txt", resp);
}

}  // namespace

fs::path FilesPath(std::uint64_t point, std::uint64_t pointCount) {
  // Levels above the point's own directory: one per three digits of the
  // largest point number beyond its first three.
  std::size_t digits = std::to_string(pointCount > 0 ? pointCount - 1 : 0).size();
  const std::size_t levels = digits > 3 ? (digits - 1) / 3 : 0;
  const std::string padded = [&] {
    std::string text = std::to_string(point);
    const std::size_t width = 3 * (levels + 1);
    return text.size() < width ? std::string(width - text.size(), '0') + text : text;
  }();
  fs::path path;
  const std::size_t lead = padded.size() - 3 * levels;  // digits of the first level (its name's width)
  for (std::size_t level = 0; level < levels; ++level) {
    const std::size_t end = lead + 3 * level;
    // The level's name is the point's digits above it, as a number.
    const std::string prefix = padded.substr(0, end);
    const std::size_t first = std::min(prefix.find_first_not_of('0'), prefix.size() - 1);
    path /= prefix.substr(first);
  }
  return path / std::to_string(point);
}

RunReport RunSweep(const ParameterSet& base, const PointSource& source, SweepStore& store, const RunOptions& options) {
  RunReport report;
  const std::uint64_t pointCount = source.PointCount();
  report.shardPoints = ShardSize(pointCount, options.shard);
  PointQueue queue(store, options.shard, report.shardPoints);
  report.alreadyStored = queue.alreadyStored();
  const std::uint64_t toRun = report.shardPoints - report.alreadyStored;

  std::mutex mutex;  // guards the fields below
  std::condition_variable ready;   // a batch came in, or a thread ended
  std::condition_variable roomy;   // the writer took batches
  std::deque<std::vector<PointRun>> batches;
  std::optional<std::string> fileError;
  bool failed = false;
  unsigned running = 0;
  // Room for two transactions of points, so that the threads go on while
  // the writer commits.
  const std::size_t maxQueued = 2 * kCommitPoints / kChunkPoints + 2 * static_cast<std::size_t>(options.threads);

  auto stopping = [&] { return failed || (options.stop != nullptr && options.stop->load()); };

  auto work = [&] {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopping()) break;
      }
      const std::vector<std::uint64_t> points = queue.Take();
      if (points.empty()) break;
      std::vector<PointRun> batch;
      batch.reserve(points.size());
      try {
        for (std::uint64_t p : points) {
          if (options.filesDir) {
            std::string datap, resp;
            batch.push_back(RunPoint(base, source, p, &datap, &resp));
            WritePointFiles(*options.filesDir / FilesPath(p, pointCount), datap, resp);
          } else {
            batch.push_back(RunPoint(base, source, p));
          }
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        if (!fileError) fileError = e.what();
        failed = true;
        batches.push_back(std::move(batch));  // the points that did run are kept
        break;
      }
      std::unique_lock lock(mutex);
      roomy.wait(lock, [&] { return batches.size() < maxQueued || failed; });
      batches.push_back(std::move(batch));
      ready.notify_one();
    }
    std::lock_guard lock(mutex);
    --running;
    ready.notify_all();
  };

  const auto threads = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(options.threads, toRun)));
  std::vector<std::thread> pool;
  if (toRun > 0) {
    pool.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
      try {
        {
          std::lock_guard lock(mutex);
          ++running;
        }
        pool.emplace_back(work);
      } catch (const std::system_error& e) {
        std::lock_guard lock(mutex);
        --running;
        if (pool.empty()) throw std::runtime_error(std::string("cannot start a thread: ") + e.what());
        break;  // go on with the threads that did start
      }
    }
  }

  // This thread writes: batches go into one transaction until it holds
  // enough points or enough time has passed.
  std::optional<StoreError> storeError;
  std::vector<PointRun> pending;
  auto lastCommit = Clock::now();
  auto lastProgress = Clock::now();
  auto commit = [&] {
    if (pending.empty()) return;
    if (!storeError) {
      try {
        store.Commit(pending);
        report.ran += pending.size();
      } catch (const StoreError& e) {
        storeError = e;
        std::lock_guard lock(mutex);
        failed = true;
        roomy.notify_all();
      }
    }
    pending.clear();
    lastCommit = Clock::now();
  };
  if (options.progress) options.progress(report.alreadyStored, report.shardPoints);
  for (;;) {
    std::vector<std::vector<PointRun>> taken;
    bool allEnded;
    {
      std::unique_lock lock(mutex);
      ready.wait_for(lock, kProgressInterval / 2, [&] { return !batches.empty() || running == 0; });
      while (!batches.empty()) {
        taken.push_back(std::move(batches.front()));
        batches.pop_front();
      }
      allEnded = running == 0 && batches.empty();
      roomy.notify_all();
    }
    for (auto& batch : taken) {
      for (PointRun& p : batch) pending.push_back(std::move(p));
    }
    if (pending.size() >= kCommitPoints || Clock::now() - lastCommit >= kCommitInterval || allEnded) commit();
    if (options.progress && Clock::now() - lastProgress >= kProgressInterval) {
      options.progress(report.alreadyStored + report.ran, report.shardPoints);
      lastProgress = Clock::now();
    }
    if (allEnded) break;
  }
  for (std::thread& t : pool) t.join();
  if (storeError) throw *storeError;
  if (fileError) throw std::runtime_error(*fileError);
  report.stopped = report.alreadyStored + report.ran < report.shardPoints;
  if (options.progress) options.progress(report.alreadyStored + report.ran, report.shardPoints);
  return report;
}

}  // namespace cell::sweep
