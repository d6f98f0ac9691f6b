#include "sweep/sweep_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/phase_hook.h"
#include "sweep/output_dir.h"
#include "sweep/summary.h"

namespace cell::sweep {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kBatchPoints = 32;        // a thread looks at the stop flag this often
constexpr std::uint64_t kLargestBlock = 1024;      // points of the shard a thread takes at a time
constexpr std::uint64_t kCommitPoints = 4096;      // a transaction is due once this many points are done ...
constexpr auto kCommitInterval = std::chrono::milliseconds(250);  // ... or what came in this time
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// The shard's points are handed out as blocks of consecutive shard
// indices, in ascending order; when resuming, a block skips the points
// already stored.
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

  // The shard indices [first, end) of the next block: a quarter of an even
  // share of what is left for each of `threads` threads, so that the last
  // blocks are small and the threads end together, between kBatchPoints
  // and kLargestBlock points. Empty at the end. Not thread-safe.
  std::pair<std::uint64_t, std::uint64_t> Take(unsigned threads) {
    const std::uint64_t left = total_ - next_;
    const std::uint64_t size = std::clamp<std::uint64_t>(left / (4 * std::uint64_t{threads}), kBatchPoints, kLargestBlock);
    const std::uint64_t first = next_;
    next_ += std::min(size, left);
    return {first, next_};
  }

  bool Stored(std::uint64_t k) const {
    return !stored_.empty() && (stored_[static_cast<std::size_t>(k / 64)] >> (k % 64) & 1) != 0;
  }

  std::uint64_t Point(std::uint64_t k) const { return ShardPoint(shard_, k); }

 private:
  Shard shard_;
  std::uint64_t total_;
  std::vector<std::uint64_t> stored_;  // one bit per point of the shard, only when resuming
  std::uint64_t alreadyStored_ = 0;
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
  // summary.csv rows follow the commits, which come in point order: only
  // when no point was stored before.
  AtomicFile* summary = report.alreadyStored == 0 ? options.summary : nullptr;

  // A thread runs a block of points into a staging buffer of its own; this
  // thread moves finished blocks into the database in the order they were
  // handed out, so that the database's tables grow at their ends. At most
  // `maxBuffers` blocks are out at a time, which bounds the memory.
  struct Block {
    StagingBuffer* buffer = nullptr;
    std::string summaryRows;
    bool done = false;  // set once by its thread, which then leaves it alone
  };
  const std::size_t maxBuffers = std::size_t{threads} + SweepStore::kMaxStagingBuffers;
  std::vector<std::unique_ptr<StagingBuffer>> buffers;
  std::vector<StagingBuffer*> freeBuffers;
  std::deque<Block> blocks;  // handed out, not yet committed, in order

  std::mutex mutex;  // guards the fields below, `queue`, `buffers`, `freeBuffers` and `blocks`
  std::condition_variable staged;  // a block is done, a thread waits for a buffer, or a thread ended
  std::condition_variable freed;   // buffers were committed, or the threads are to stop
  std::optional<std::string> fileError;
  std::optional<StoreError> storeError;
  std::atomic<bool> failed = false;
  std::atomic<std::uint64_t> pointsRun = 0;  // for the progress line: run, committed or not
  unsigned running = 0;
  unsigned waiting = 0;  // threads waiting for a buffer

  auto stopping = [&] { return failed.load() || (options.stop != nullptr && options.stop->load()); };

  // Records the first error and stops the threads; the caller holds `mutex`.
  auto failLocked = [&](auto& error, std::string what) {
    if (!error) error.emplace(std::move(what));
    failed = true;
    freed.notify_all();
  };
  auto fail = [&](auto& error, std::string what) {
    std::lock_guard lock(mutex);
    failLocked(error, std::move(what));
  };

  // Runs the points of one block into its buffer, kBatchPoints at a time.
  auto runBlock = [&](Block& block, std::uint64_t first, std::uint64_t end) {
    std::vector<PointRun> batch;
    batch.reserve(kBatchPoints);
    auto stage = [&] {
      try {
        block.buffer->Add(batch);
      } catch (const StoreError& e) {
        fail(storeError, e.what());
        return false;
      }
      if (summary != nullptr) {
        for (const PointRun& point : batch) AppendSummaryRow(block.summaryRows, varied, point);
      }
      batch.clear();
      return true;
    };
    for (std::uint64_t k = first; k < end; ++k) {
      if (queue.Stored(k)) continue;
      const std::uint64_t p = queue.Point(k);
      try {
        if (options.filesDir) {
          std::string datap, resp;
          batch.push_back(RunPoint(base, source, varied, p, &datap, &resp, options.protocol));
          WritePointFiles(*options.filesDir / FilesPath(p, pointCount), datap, resp);
        } else {
          batch.push_back(RunPoint(base, source, varied, p, nullptr, nullptr, options.protocol));
        }
      } catch (const std::exception& e) {
        if (stage()) fail(fileError, e.what());  // the points that did run are kept
        return;
      }
      pointsRun.fetch_add(1, std::memory_order_relaxed);
      if (batch.size() == kBatchPoints) {
        if (!stage() || stopping()) return;
      }
    }
    stage();
  };

  auto work = [&] {
    for (;;) {
      Block* block = nullptr;
      std::uint64_t first = 0, end = 0;
      {
        std::unique_lock lock(mutex);
        auto ready = [&] { return stopping() || !freeBuffers.empty() || buffers.size() < maxBuffers; };
        if (!ready()) {
          ++waiting;
          staged.notify_one();
          freed.wait(lock, ready);
          --waiting;
        }
        if (stopping()) break;
        std::tie(first, end) = queue.Take(threads);
        if (first == end) break;
        if (freeBuffers.empty()) {
          try {
            buffers.push_back(store.NewStagingBuffer());
          } catch (const StoreError& e) {
            failLocked(storeError, e.what());
            break;
          }
          freeBuffers.push_back(buffers.back().get());
        }
        block = &blocks.emplace_back();  // a deque keeps its elements in place
        block->buffer = freeBuffers.back();
        freeBuffers.pop_back();
      }
      runBlock(*block, first, end);
      std::lock_guard lock(mutex);
      block->done = true;
      staged.notify_one();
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
    std::atomic<bool>& failed;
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

  // A transaction takes the finished blocks at the front, in order, once
  // they hold enough points, enough time has passed, a thread waits for a
  // buffer, or all threads have ended.
  auto lastCommit = Clock::now();
  auto lastProgress = Clock::now();
  if (options.progress) options.progress(report.alreadyStored, report.shardPoints);
  bool summaryComplete = false;
  std::uint64_t commits = 0;
  if (summary != nullptr) {
    try {
      summary->Append(SummaryHeader(varied));
      summaryComplete = true;
    } catch (const std::exception&) {
      // the caller exports the database instead
    }
  }
  for (;;) {
    std::vector<Block*> front;
    std::uint64_t frontPoints = 0;
    bool allEnded;
    {
      std::unique_lock lock(mutex);
      auto gather = [&] {
        front.clear();
        frontPoints = 0;
        for (Block& block : blocks) {
          if (!block.done || front.size() == SweepStore::kMaxStagingBuffers) break;
          front.push_back(&block);
          frontPoints += block.buffer->size();
        }
        return !front.empty() && (frontPoints >= kCommitPoints || front.size() == SweepStore::kMaxStagingBuffers ||
                                  waiting > 0 || running == 0);
      };
      staged.wait_for(lock, kProgressInterval / 2, [&] { return gather() || running == 0; });
      allEnded = running == 0;
      if (storeError || (!gather() && Clock::now() - lastCommit < kCommitInterval)) front.clear();
    }
    if (!front.empty()) {
      std::vector<StagingBuffer*> moving;
      for (Block* block : front) moving.push_back(block->buffer);
      std::uint64_t committed = 0;
      bool stored = true;
      try {
        committed = store.CommitStaged(moving);
      } catch (const StoreError& e) {
        stored = false;
        fail(storeError, e.what());
      }
      if (stored && summaryComplete) {
        try {
          for (Block* block : front) summary->Append(block->summaryRows);
        } catch (const std::exception&) {
          summaryComplete = false;  // the caller exports the database instead
        }
      }
      if (stored) PhaseReached("commit", ++commits);
      std::lock_guard lock(mutex);
      if (stored) {
        for (std::size_t i = 0; i < front.size(); ++i) {
          freeBuffers.push_back(blocks.front().buffer);
          blocks.pop_front();
        }
        report.ran += committed;
      }
      lastCommit = Clock::now();
      freed.notify_all();
    }
    if (options.progress && Clock::now() - lastProgress >= kProgressInterval) {
      // Every point as it finishes, before its transaction: a block of slow
      // points shows progress long before it is committed.
      const std::uint64_t run = std::max<std::uint64_t>(report.ran, pointsRun.load(std::memory_order_relaxed));
      options.progress(report.alreadyStored + std::min(run, toRun), report.shardPoints);
      lastProgress = Clock::now();
    }
    if (allEnded) {
      std::lock_guard lock(mutex);
      if (blocks.empty() || storeError) break;
    }
  }
  for (std::jthread& t : pool) t.join();
  if (storeError) throw *storeError;
  if (fileError) throw std::runtime_error(*fileError);
  report.stopped = report.alreadyStored + report.ran < report.shardPoints;
  report.summaryWritten = summaryComplete && !report.stopped;
  if (options.progress) options.progress(report.alreadyStored + report.ran, report.shardPoints);
  return report;
}

}  // namespace cell::sweep
