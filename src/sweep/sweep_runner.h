// Running the points of a sweep on a pool of threads into its database
// (or another sink).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "sweep/commit_sink.h"
#include "base/file_replace.h"
#include "sweep/output_dir.h"
#include "sweep/parameters.h"
#include "sweep/point_source.h"
#include "sweep/sweep_plan.h"

namespace cell::sweep {

// Called on the calling thread a few times a second while points run, and
// once at the end: points of the shard stored (while points run, those run
// and waiting for their transaction too, so that progress shows from the
// first point on), points of the shard.
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct RunOptions {
  unsigned threads = 1;  // at least 1
  Shard shard;
  // Set (from a signal handler, say) to stop: no new point starts, the
  // points already running finish and are committed.
  const std::atomic<bool>* stop = nullptr;
  // When set, each point's datap.txt and resp.txt also go to
  // filesDir/FilesPath(p, point count)/.
  std::optional<std::filesystem::path> filesDir;
  ProgressReport progress;
  // When set and the sink holds no point yet: summary.csv, its header
  // and then its rows, is appended here as the points are committed, so
  // that no export is needed after the sweep.
  FileReplacement* summary = nullptr;
  // When set, every point runs this protocol (RunPoint).
  const protocol::Protocol* protocol = nullptr;
  // Whether each point's steady state is found and stored beside its
  // time course (RunPoint).
  bool steady = false;
};

struct RunReport {
  std::uint64_t shardPoints = 0;  // points of the shard
  std::uint64_t alreadyStored = 0;
  std::uint64_t ran = 0;          // points run and committed now
  bool stopped = false;           // *stop was set before all points ran
  bool summaryWritten = false;    // every row went to options.summary
};

// Runs every point of the shard not yet in `sink`, in ascending order, on
// up to `threads` threads, and commits them in batches (at least every few
// tenths of a second), so that an interrupted run leaves every committed
// point in place. The results do not depend on the number of threads.
// When the sink fails (StoreError for the database), throws its exception
// after the running points have finished, with every complete batch
// committed; when a point cannot be run or a --files file cannot be
// written, the points run before it are committed first.
RunReport RunSweep(const ParameterSet& base, const PointSource& source, CommitSink& sink, const RunOptions& options);

// Where --files puts point p of a sweep of `pointCount` points, so that no
// directory holds more than 1,000 entries: the directory named p below one
// level of directories per further three digits of the largest point
// number, named by p's leading digits. With 1,000 points or fewer: "7";
// up to 10^6: 7 -> "0/7", 1234 -> "1/1234"; up to 10^9: 12345678 ->
// "12/12345/12345678".
std::filesystem::path FilesPath(std::uint64_t point, std::uint64_t pointCount);

}  // namespace cell::sweep
