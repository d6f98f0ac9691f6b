// The sweep database as the runner's sink: each block is a staging buffer
// of the store, and a commit moves whole buffers into it in one transaction.
#pragma once

#include "sweep/commit_sink.h"
#include "sweep/store.h"

namespace cell::sweep {

class StoreSink final : public CommitSink {
 public:
  explicit StoreSink(SweepStore& store) : store_(store) {}

  std::uint64_t StoredPointCount() const override;
  void ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const override;
  std::unique_ptr<StagedPoints> NewBlock() override;
  std::size_t MaxBlocksPerCommit() const override { return SweepStore::kMaxStagingBuffers; }
  // Throws StoreError (BadDatabase for a stored point outside the sweep).
  std::uint64_t Commit(const std::vector<StagedPoints*>& blocks) override;

 private:
  SweepStore& store_;
};

}  // namespace cell::sweep
