// Running the points of a sweep on a pool of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "sweep/parameters.h"
#include "sweep/point_result.h"
#include "sweep/sweep_plan.h"

namespace cell::sweep {

struct SweepJob {
  ParameterSet base;
  SweepPlan plan;
  Shard shard;
  std::filesystem::path dir;  // exists and is empty
  unsigned threads = 1;       // at least 1
};

// Called on the calling thread a few times a second while points run, and
// once at the end: points finished, points of the shard.
using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Runs every point p of the shard: creates dir/<p>/, writes the point's
// datap.txt there (ParameterFileText) and runs the simulation in that
// directory, as the simulator does, with a RunState of its own. Points are
// taken in ascending order by up to `threads` threads; the result of the
// k-th point of the shard is element k, whatever the number of threads.
// Throws std::runtime_error, after the running points have finished, when a
// directory or a datap.txt cannot be written.
std::vector<PointResult> RunSweepPoints(const SweepJob& job, const ProgressReport& progress);

// Writes dir/summary.csv: the header and the row of each point of the shard,
// in ascending point order. Throws std::runtime_error when it cannot.
void WriteSummary(const SweepJob& job, const std::vector<PointResult>& results);

}  // namespace cell::sweep
