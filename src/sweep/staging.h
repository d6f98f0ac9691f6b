// Points written by the threads that ran them into databases in memory,
// moved into the sweep database in bulk (SweepStore::CommitStaged).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sweep/point_run.h"

struct sqlite3;

namespace cell::sweep {

class PointWriter;

// Points written by one thread into a database in memory, moved into the
// store in bulk (SweepStore::CommitStaged): the binding of every value, most
// of the writer's work, then happens on the threads that ran the points, and
// the store copies whole rows. Used by one thread at a time.
class StagingBuffer {
 public:
  StagingBuffer(const StagingBuffer&) = delete;
  StagingBuffer& operator=(const StagingBuffer&) = delete;
  ~StagingBuffer();
  // Adds the points in one transaction; throws StoreError.
  void Add(const std::vector<PointRun>& points);
  std::uint64_t size() const { return size_; }

 private:
  friend class SweepStore;
  explicit StagingBuffer(const std::string& storePath);
  sqlite3* db_ = nullptr;
  std::string path_;
  std::string uri_;  // of its database in memory
  std::uint64_t size_ = 0;  // points added since the last commit
  bool stale_ = false;      // holds committed points, deleted by the next Add
  std::unique_ptr<PointWriter> writer_;
};

}  // namespace cell::sweep
