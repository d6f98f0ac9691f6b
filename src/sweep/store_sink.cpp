/*
 * Adapts a SweepStore to the sink interface: NewBlock wraps a staging buffer of the store, Add
 * fills it, and Commit unwraps the blocks in their order and hands the raw buffers to CommitStaged
 * in one call.
 */
#include "sweep/store_sink.h"

namespace cell::sweep {

namespace {

class StagedInStore final : public StagedPoints {
 public:
  explicit StagedInStore(std::unique_ptr<StagingBuffer> buffer) : buffer_(std::move(buffer)) {}
  void Add(const std::vector<PointRun>& points) override { buffer_->Add(points); }
  std::uint64_t size() const override { return buffer_->size(); }
  // Lends the buffer for the length of a commit; the block keeps ownership, so it must outlive
  // that call.
  StagingBuffer* buffer() const { return buffer_.get(); }

 private:
  std::unique_ptr<StagingBuffer> buffer_;
};

}  // namespace

std::uint64_t StoreSink::StoredPointCount() const { return store_.StoredPointCount(); }

void StoreSink::ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const {
  store_.ForEachStoredPoint(visit);
}

std::unique_ptr<StagedPoints> StoreSink::NewBlock() { return std::make_unique<StagedInStore>(store_.NewStagingBuffer()); }

std::uint64_t StoreSink::Commit(const std::vector<StagedPoints*>& blocks) {
  std::vector<StagingBuffer*> buffers;
  buffers.reserve(blocks.size());
  // Every block comes from NewBlock.
  for (StagedPoints* block : blocks) buffers.push_back(static_cast<StagedInStore*>(block)->buffer());
  return store_.CommitStaged(buffers);
}

}  // namespace cell::sweep
