#include <sqlite3.h>

#include "sweep/point_columns.h"
#include "sweep/store.h"

namespace cell::sweep {

void SweepStore::CopyPointsFrom(const std::string& otherPath) {
  Attachment other(db_, otherPath, "other", path_);
  {
    Transaction transaction(db_, path_);
    Statement both(db_, "SELECT point FROM other.points WHERE point IN (SELECT point FROM main.points) ORDER BY point LIMIT 1",
                   path_);
    if (both.Step()) {
      throw StoreError(otherPath + ": point " + std::to_string(both.Int(0)) + " is also in another of the databases");
    }
    Statement count(db_, "SELECT count(*) FROM other.points", path_);
    const std::uint64_t copied = count.Step() ? static_cast<std::uint64_t>(count.Int(0)) : 0;
    CopyPointRows(db_, "other", path_);
    RecordCommitted(copied);
    transaction.Commit();
    committed_ += copied;
  }
  other.Detach();
}

}  // namespace cell::sweep
