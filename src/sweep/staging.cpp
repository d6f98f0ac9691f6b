#include "sweep/staging.h"

#include <sqlite3.h>

#include <cstdio>

#include "sweep/point_columns.h"
#include "sweep/store.h"

namespace cell::sweep {

StagingBuffer::StagingBuffer(const std::string& storePath) : path_(storePath + " (staging)") {
  // The memdb file system shares a database of a name beginning with "/"
  // among the connections of one process; the buffer's address makes the
  // name unique while it lives.
  char uri[80];
  std::snprintf(uri, sizeof uri, "file:/cellsweep-staging-%p?vfs=memdb", static_cast<const void*>(this));
  uri_ = uri;
  db_ = OpenDatabase(uri_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI);
  // The database is memory already: a small page cache over it (256 kB
  // instead of 2 MB) costs nothing in speed and keeps a sweep's many
  // buffers small.
  Execute(db_, "PRAGMA cache_size = -256", path_);
  // The point tables of a sweep database, so that moving rows from one to
  // the other copies them as they are.
  Execute(db_, PointTablesSchema(), path_);
  writer_ = std::make_unique<PointWriter>(db_, path_);
}

StagingBuffer::~StagingBuffer() {
  writer_.reset();
  sqlite3_close(db_);
}

void StagingBuffer::Add(const std::vector<PointRun>& points) {
  if (points.empty()) return;
  Transaction transaction(db_, path_);
  if (stale_) {
    DeletePointRows(db_, path_);
    stale_ = false;
  }
  for (const PointRun& point : points) writer_->Write(point);
  transaction.Commit();
  size_ += points.size();
}

std::unique_ptr<StagingBuffer> SweepStore::NewStagingBuffer() {
  return std::unique_ptr<StagingBuffer>(new StagingBuffer(path_));
}

std::uint64_t SweepStore::CommitStaged(const std::vector<StagingBuffer*>& buffers) {
  if (buffers.size() > kMaxStagingBuffers) throw std::logic_error("too many staging buffers for one commit");
  // A buffer is attached to this connection only while its rows move:
  // SQLite attaches at most 10 databases to one connection, and a sweep
  // has more buffers than that in use.
  std::vector<std::unique_ptr<Attachment>> attached;
  for (StagingBuffer* buffer : buffers) {
    attached.push_back(std::make_unique<Attachment>(db_, buffer->uri_, "stage" + std::to_string(attached.size()), path_));
  }
  std::uint64_t points = 0;
  {
    Transaction transaction(db_, path_);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      if (buffers[i]->size() == 0) continue;
      CopyPointRows(db_, attached[i]->schema(), path_);
      points += buffers[i]->size();
    }
    RecordCommitted(points);
    transaction.Commit();
  }
  committed_ += points;
  // Emptying a buffer takes about as long as moving its rows; the thread
  // that next writes into it does that, so this one can go on committing.
  for (StagingBuffer* buffer : buffers) {
    buffer->stale_ = buffer->stale_ || buffer->size_ > 0;
    buffer->size_ = 0;
  }
  return points;
}

}  // namespace cell::sweep
