// Where the runner of a sweep puts the points it has run: blocks of points
// gathered by the threads that ran them, committed in the order they were
// handed out by the thread that runs the sweep. The sweep database is one
// such sink (StoreSink); tests bring their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sweep/point_run.h"

namespace cell::sweep {

// The points of one block, added by one thread at a time.
class StagedPoints {
 public:
  virtual ~StagedPoints() = default;
  // Adds points, in ascending point order.
  virtual void Add(const std::vector<PointRun>& points) = 0;
  // Points added since the block was last committed.
  virtual std::uint64_t size() const = 0;
};

// Every member may throw (std::exception); the runner then stops its
// threads and throws the same exception once they have ended.
class CommitSink {
 public:
  virtual ~CommitSink() = default;
  // The points stored before this run, which a resumed sweep skips:
  // their count, and their numbers in ascending order (`visit` returns
  // false to stop).
  virtual std::uint64_t StoredPointCount() const = 0;
  virtual void ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const = 0;
  // A new, empty block. Called by one thread at a time.
  virtual std::unique_ptr<StagedPoints> NewBlock() = 0;
  // The most blocks one Commit takes.
  virtual std::size_t MaxBlocksPerCommit() const = 0;
  // Stores the points of `blocks`, in their order, all of them or none,
  // and empties the blocks; returns the number of points. No block is in
  // use by another thread meanwhile.
  virtual std::uint64_t Commit(const std::vector<StagedPoints*>& blocks) = 0;
};

}  // namespace cell::sweep
