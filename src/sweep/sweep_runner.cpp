#include "sweep/sweep_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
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
  const std::vector<VariedParameter> varied = source.Identity().varied;  // once: an identity may be large
  report.shardPoints = ShardSize(pointCount, options.shard);
  PointQueue queue(store, options.shard, report.shardPoints);
  report.alreadyStored = queue.alreadyStored();
  const std::uint64_t toRun = report.shardPoints - report.alreadyStored;
  const auto threads = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(options.threads, toRun)));

  // The threads that run points also write them, into staging buffers; this
  // thread moves full buffers into the database, one transaction at a time.
  struct Slot {
    std::unique_ptr<StagingBuffer> buffer;
    bool busy = false;  // a thread writes into it, or this thread commits it
  };
  std::vector<Slot> slots(std::min<std::size_t>(SweepStore::kMaxStagingBuffers, threads));
  for (Slot& slot : slots) slot.buffer = store.NewStagingBuffer();
  struct Detach {
    SweepStore& store;
    ~Detach() { store.DetachStagingBuffers(); }
  } detach{store};

  std::mutex mutex;  // guards the fields below and the slots' state
  std::condition_variable staged;  // a buffer got points, or a thread ended
  std::condition_variable freed;   // a buffer became free or was emptied
  std::optional<std::string> fileError;
  std::optional<StoreError> storeError;
  bool failed = false;
  unsigned running = 0;
  std::uint64_t stagedPoints = 0;  // in the buffers, not yet committed

  auto stopping = [&] { return failed || (options.stop != nullptr && options.stop->load()); };

  // Writes a batch into a free buffer with room, waiting for one.
  auto stage = [&](std::vector<PointRun>& batch) {
    if (batch.empty()) return;
    Slot* slot = nullptr;
    {
      std::unique_lock lock(mutex);
      freed.wait(lock, [&] {
        if (failed) return true;
        for (Slot& s : slots) {
          if (!s.busy && s.buffer->size() < kCommitPoints) {
            slot = &s;
            return true;
          }
        }
        return false;
      });
      if (slot == nullptr) return;
      slot->busy = true;
    }
    try {
      slot->buffer->Add(batch);
    } catch (const StoreError& e) {
      std::lock_guard lock(mutex);
      if (!storeError) storeError = e;
      failed = true;
      slot->busy = false;
      freed.notify_all();
      staged.notify_all();
      return;
    }
    std::lock_guard lock(mutex);
    slot->busy = false;
    stagedPoints += batch.size();
    staged.notify_one();
    freed.notify_one();
  };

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
            batch.push_back(RunPoint(base, source, varied, p, &datap, &resp));
            WritePointFiles(*options.filesDir / FilesPath(p, pointCount), datap, resp);
          } else {
            batch.push_back(RunPoint(base, source, varied, p));
          }
        }
      } catch (const std::exception& e) {
        stage(batch);  // the points that did run are kept
        std::lock_guard lock(mutex);
        if (!fileError) fileError = e.what();
        failed = true;
        freed.notify_all();
        break;
      }
      stage(batch);
    }
    std::lock_guard lock(mutex);
    --running;
    staged.notify_all();
  };

  std::vector<std::jthread> pool;
  // On every way out of here, also by an exception of this thread below: no
  // thread takes another point or waits for a free buffer, and the threads
  // are joined (std::jthread, destroyed after this) before the state they
  // share goes away.
  struct PoolEnd {
    std::mutex& mutex;
    bool& failed;
    std::condition_variable& freed;
    ~PoolEnd() {
      {
        std::lock_guard lock(mutex);
        failed = true;
      }
      freed.notify_all();
    }
  } poolEnd{mutex, failed, freed};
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

  // A transaction moves buffers into the database once they hold enough
  // points or enough time has passed.
  auto lastCommit = Clock::now();
  auto lastProgress = Clock::now();
  if (options.progress) options.progress(report.alreadyStored, report.shardPoints);
  for (;;) {
    std::vector<StagingBuffer*> full;
    bool allEnded;
    {
      std::unique_lock lock(mutex);
      auto committable = [&] {
        for (const Slot& slot : slots) {
          if (!slot.busy && slot.buffer->size() > 0) return true;
        }
        return false;
      };
      staged.wait_for(lock, kProgressInterval / 2,
                      [&] { return (stagedPoints >= kCommitPoints && committable()) || running == 0; });
      allEnded = running == 0;
      const bool due = stagedPoints >= kCommitPoints || Clock::now() - lastCommit >= kCommitInterval || allEnded;
      if (due && !storeError) {
        // The fullest free buffers, but at most half of them unless all
        // threads have ended, so that the threads always find buffers to
        // write into while this one commits.
        std::vector<Slot*> candidates;
        for (Slot& slot : slots) {
          if (!slot.busy && slot.buffer->size() > 0) candidates.push_back(&slot);
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Slot* a, const Slot* b) { return a->buffer->size() > b->buffer->size(); });
        const std::size_t most = std::max<std::size_t>(1, slots.size() / 2);
        if (!allEnded && candidates.size() > most) candidates.resize(most);
        for (Slot* slot : candidates) {
          slot->busy = true;
          full.push_back(slot->buffer.get());
        }
      }
    }
    if (!full.empty()) {
      std::uint64_t committed = 0;
      try {
        committed = store.CommitStaged(full);
      } catch (const StoreError& e) {
        std::lock_guard lock(mutex);
        if (!storeError) storeError = e;
        failed = true;
      }
      std::lock_guard lock(mutex);
      for (Slot& slot : slots) {
        for (StagingBuffer* b : full) {
          if (slot.buffer.get() == b) slot.busy = false;
        }
      }
      stagedPoints -= std::min(stagedPoints, committed);
      report.ran += committed;
      lastCommit = Clock::now();
      freed.notify_all();
    }
    if (options.progress && Clock::now() - lastProgress >= kProgressInterval) {
      options.progress(report.alreadyStored + report.ran, report.shardPoints);
      lastProgress = Clock::now();
    }
    if (allEnded) {
      std::lock_guard lock(mutex);
      bool left = false;
      for (Slot& slot : slots) left = left || slot.buffer->size() > 0;
      if (!left || storeError) break;
    }
  }
  for (std::jthread& t : pool) t.join();
  if (storeError) throw *storeError;
  if (fileError) throw std::runtime_error(*fileError);
  report.stopped = report.alreadyStored + report.ran < report.shardPoints;
  if (options.progress) options.progress(report.alreadyStored + report.ran, report.shardPoints);
  return report;
}

}  // namespace cell::sweep
