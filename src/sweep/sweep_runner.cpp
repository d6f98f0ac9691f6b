#include "sweep/sweep_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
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
  PointQueue(const CommitSink& sink, const Shard& shard, std::uint64_t total) : shard_(shard), total_(total) {
    if (sink.StoredPointCount() == 0) return;
    stored_.assign(static_cast<std::size_t>((total + 63) / 64), 0);
    sink.ForEachStoredPoint([&](std::uint64_t point) {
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
  if (const auto failure = ReplaceFiles({{(dir / "datap.txt").string(), datap}, {(dir / "resp.txt").string(), resp}},
                                        kSweepWriter)) {
    throw std::runtime_error(*failure);
  }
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

namespace {

// Runs the points of a shard not yet stored on a pool of threads and
// commits them into the sink from the calling thread. A thread takes the
// next block of points from the queue, runs it into a staged block of its
// own and marks it done; the calling thread commits the done blocks at the
// front, in the order they were handed out, so that what is stored grows
// at its end in point order whatever the number of threads. At most
// maxBlocks_ blocks are out at a time, which bounds the memory.
class SweepRunner {
 public:
  SweepRunner(const ParameterSet& base, const PointSource& source, CommitSink& sink, const RunOptions& options)
      : base_(base),
        source_(source),
        sink_(sink),
        options_(options),
        pointCount_(source.PointCount()),
        varied_(source.Identity().varied),  // once: an identity may be large
        queue_(sink, options.shard, ShardSize(pointCount_, options.shard)) {
    report_.shardPoints = ShardSize(pointCount_, options.shard);
    report_.alreadyStored = queue_.alreadyStored();
    toRun_ = report_.shardPoints - report_.alreadyStored;
    threads_ = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(options.threads, toRun_)));
    maxBlocks_ = std::size_t{threads_} + sink.MaxBlocksPerCommit();
    // summary.csv rows follow the commits, which come in point order: only
    // when no point was stored before.
    summary_ = report_.alreadyStored == 0 ? options.summary : nullptr;
  }

  // On every way out, also by an exception of the calling thread: no
  // thread takes another point or waits for a free block, and all are
  // joined before the state they share goes away.
  ~SweepRunner() {
    {
      std::lock_guard lock(mutex_);
      failed_ = true;
    }
    freed_.notify_all();
    pool_.clear();
  }

  SweepRunner(const SweepRunner&) = delete;
  SweepRunner& operator=(const SweepRunner&) = delete;

  RunReport Run() {
    if (toRun_ > 0) StartPool();
    lastCommit_ = lastProgress_ = Clock::now();
    if (options_.progress) options_.progress(report_.alreadyStored, report_.shardPoints);
    if (summary_ != nullptr) {
      try {
        summary_->Append(SummaryHeader(varied_));
        summaryComplete_ = true;
      } catch (const std::exception&) {
        // the caller exports the database instead
      }
    }
    for (;;) {
      bool allEnded = false;
      const std::vector<Block*> front = DueFront(allEnded);
      if (!front.empty()) CommitFront(front);
      ShowProgress();
      if (allEnded) {
        std::lock_guard lock(mutex_);
        if (blocks_.empty() || sinkError_) break;
      }
    }
    pool_.clear();  // joins the threads, which have all ended
    if (sinkError_) std::rethrow_exception(sinkError_);
    if (pointError_) std::rethrow_exception(pointError_);
    report_.stopped = report_.alreadyStored + report_.ran < report_.shardPoints;
    report_.summaryWritten = summaryComplete_ && !report_.stopped;
    if (options_.progress) options_.progress(report_.alreadyStored + report_.ran, report_.shardPoints);
    return report_;
  }

 private:
  // A block handed out and not yet committed.
  struct Block {
    StagedPoints* points = nullptr;
    std::string summaryRows;
    bool done = false;  // set once by its thread, which then leaves it alone
  };

  bool Stopping() const { return failed_.load() || (options_.stop != nullptr && options_.stop->load()); }

  // Keeps the first error of its kind and stops the threads; the caller
  // holds mutex_.
  void FailLocked(std::exception_ptr& slot) {
    if (!slot) slot = std::current_exception();
    failed_ = true;
    freed_.notify_all();
  }
  void Fail(std::exception_ptr& slot) {
    std::lock_guard lock(mutex_);
    FailLocked(slot);
  }

  void StartPool() {
    pool_.reserve(threads_);
    for (unsigned i = 0; i < threads_; ++i) {
      try {
        {
          std::lock_guard lock(mutex_);
          ++running_;
        }
        pool_.emplace_back([this] { Work(); });
      } catch (const std::system_error& e) {
        std::lock_guard lock(mutex_);
        --running_;
        if (pool_.empty()) throw std::runtime_error(std::string("cannot start a thread: ") + e.what());
        break;  // go on with the threads that did start
      }
    }
  }

  // A thread of the pool: blocks until the queue is empty or the run stops.
  void Work() {
    std::uint64_t first = 0, end = 0;
    while (Block* block = Take(first, end)) {
      RunBlock(*block, first, end);
      std::lock_guard lock(mutex_);
      block->done = true;
      staged_.notify_one();
    }
    std::lock_guard lock(mutex_);
    --running_;
    staged_.notify_all();
  }

  // The next block, with a staged block to run it into, once one is free;
  // nullptr when the queue is empty or the run stops.
  Block* Take(std::uint64_t& first, std::uint64_t& end) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return Stopping() || !freeBlocks_.empty() || staging_.size() < maxBlocks_; };
    if (!ready()) {
      ++waiting_;
      staged_.notify_one();  // a commit makes room
      freed_.wait(lock, ready);
      --waiting_;
    }
    if (Stopping()) return nullptr;
    std::tie(first, end) = queue_.Take(threads_);
    if (first == end) return nullptr;
    if (freeBlocks_.empty()) {
      try {
        staging_.push_back(sink_.NewBlock());
      } catch (const std::exception&) {
        FailLocked(sinkError_);
        return nullptr;
      }
      freeBlocks_.push_back(staging_.back().get());
    }
    Block* block = &blocks_.emplace_back();  // a deque keeps its elements in place
    block->points = freeBlocks_.back();
    freeBlocks_.pop_back();
    return block;
  }

  // Runs the points [first, end) of the shard that are not stored yet into
  // the block, kBatchPoints at a time; a stop ends it after a batch.
  void RunBlock(Block& block, std::uint64_t first, std::uint64_t end) {
    std::vector<PointRun> batch;
    batch.reserve(kBatchPoints);
    for (std::uint64_t k = first; k < end; ++k) {
      if (queue_.Stored(k)) continue;
      const std::uint64_t p = queue_.Point(k);
      try {
        if (options_.filesDir) {
          std::string datap, resp;
          batch.push_back(RunPoint(base_, source_, varied_, p, &datap, &resp, options_.protocol, options_.steady));
          WritePointFiles(*options_.filesDir / FilesPath(p, pointCount_), datap, resp);
        } else {
          batch.push_back(RunPoint(base_, source_, varied_, p, nullptr, nullptr, options_.protocol, options_.steady));
        }
      } catch (const std::exception&) {
        const std::exception_ptr error = std::current_exception();
        if (Stage(block, batch)) {  // the points that did run are kept
          std::lock_guard lock(mutex_);
          if (!pointError_) pointError_ = error;
          failed_ = true;
          freed_.notify_all();
        }
        return;
      }
      pointsRun_.fetch_add(1, std::memory_order_relaxed);
      if (batch.size() == kBatchPoints && (!Stage(block, batch) || Stopping())) return;
    }
    Stage(block, batch);
  }

  // Moves the batch into the block; false when the sink failed.
  bool Stage(Block& block, std::vector<PointRun>& batch) {
    try {
      block.points->Add(batch);
    } catch (const std::exception&) {
      Fail(sinkError_);
      return false;
    }
    if (summary_ != nullptr) {
      for (const PointRun& point : batch) AppendSummaryRow(block.summaryRows, varied_, point);
    }
    batch.clear();
    return true;
  }

  // Waits a little for the done blocks at the front and returns those due
  // for a commit: once they hold enough points, enough time has passed, a
  // thread waits for a free block, or all threads have ended. Sets
  // `allEnded` when no thread runs any more.
  std::vector<Block*> DueFront(bool& allEnded) {
    std::vector<Block*> front;
    std::unique_lock lock(mutex_);
    auto gather = [&] {
      front.clear();
      std::uint64_t points = 0;
      for (Block& block : blocks_) {
        if (!block.done || front.size() == sink_.MaxBlocksPerCommit()) break;
        front.push_back(&block);
        points += block.points->size();
      }
      return !front.empty() && (points >= kCommitPoints || front.size() == sink_.MaxBlocksPerCommit() ||
                                waiting_ > 0 || running_ == 0);
    };
    staged_.wait_for(lock, kProgressInterval / 2, [&] { return gather() || running_ == 0; });
    allEnded = running_ == 0;
    if (sinkError_ || (!gather() && Clock::now() - lastCommit_ < kCommitInterval)) front.clear();
    return front;
  }

  // Commits the blocks at the front in one go and frees them.
  void CommitFront(const std::vector<Block*>& front) {
    std::vector<StagedPoints*> points;
    points.reserve(front.size());
    for (Block* block : front) points.push_back(block->points);
    std::uint64_t committed = 0;
    bool stored = true;
    try {
      committed = sink_.Commit(points);
    } catch (const std::exception&) {
      stored = false;
      Fail(sinkError_);
    }
    if (stored && summaryComplete_) {
      try {
        for (Block* block : front) summary_->Append(block->summaryRows);
      } catch (const std::exception&) {
        summaryComplete_ = false;  // the caller exports the database instead
      }
    }
    if (stored) PhaseReached("commit", ++commits_);
    std::lock_guard lock(mutex_);
    if (stored) {
      for (std::size_t i = 0; i < front.size(); ++i) {
        freeBlocks_.push_back(blocks_.front().points);
        blocks_.pop_front();
      }
      report_.ran += committed;
    }
    lastCommit_ = Clock::now();
    freed_.notify_all();
  }

  // Every point as it finishes, before its transaction: a block of slow
  // points shows progress long before it is committed.
  void ShowProgress() {
    if (!options_.progress || Clock::now() - lastProgress_ < kProgressInterval) return;
    const std::uint64_t run = std::max<std::uint64_t>(report_.ran, pointsRun_.load(std::memory_order_relaxed));
    options_.progress(report_.alreadyStored + std::min(run, toRun_), report_.shardPoints);
    lastProgress_ = Clock::now();
  }

  const ParameterSet& base_;
  const PointSource& source_;
  CommitSink& sink_;
  const RunOptions& options_;
  const std::uint64_t pointCount_;
  const std::vector<VariedParameter> varied_;
  RunReport report_;
  std::uint64_t toRun_ = 0;
  unsigned threads_ = 1;
  std::size_t maxBlocks_ = 1;
  FileReplacement* summary_ = nullptr;

  // Touched by the calling thread alone.
  bool summaryComplete_ = false;
  std::uint64_t commits_ = 0;
  Clock::time_point lastCommit_, lastProgress_;

  std::mutex mutex_;  // guards what follows, up to pointsRun_
  PointQueue queue_;
  std::vector<std::unique_ptr<StagedPoints>> staging_;
  std::vector<StagedPoints*> freeBlocks_;
  std::deque<Block> blocks_;  // handed out, not yet committed, in order
  std::condition_variable staged_;  // a block is done, a thread waits for a free block, or a thread ended
  std::condition_variable freed_;   // blocks were committed, or the threads are to stop
  std::exception_ptr sinkError_;   // the sink failed: nothing more is committed
  std::exception_ptr pointError_;  // a point (or its files) failed: what is done is committed
  unsigned running_ = 0;
  unsigned waiting_ = 0;  // threads waiting for a free block

  std::atomic<bool> failed_ = false;
  std::atomic<std::uint64_t> pointsRun_ = 0;  // for the progress line: run, committed or not
  std::vector<std::jthread> pool_;  // last: joined before the rest goes away
};

}  // namespace

RunReport RunSweep(const ParameterSet& base, const PointSource& source, CommitSink& sink, const RunOptions& options) {
  return SweepRunner(base, source, sink, options).Run();
}

}  // namespace cell::sweep
