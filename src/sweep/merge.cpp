// The merge of the databases of a sweep's shards into one.
#include "sweep/merge.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "sweep/output_dir.h"
#include "sweep/point_columns.h"
#include "sweep/store.h"

namespace cell::sweep {

namespace {

// Copies the point rows of the database `input` into main's, in one
// transaction; returns how many points it holds. Throws StoreError naming
// `input` and its first point that main holds already.
std::uint64_t CopyShard(sqlite3* db, const std::string& input, const std::string& path) {
  Attachment shard(db, input, "shard", path);
  std::uint64_t points = 0;
  {
    Transaction transaction(db, path);
    // A lookup in main for each of the shard's points (not a scan of main
    // for each shard).
    Statement both(db,
                   "SELECT point FROM shard.points AS s WHERE EXISTS (SELECT 1 FROM main.points AS m WHERE m.point = s.point) "
                   "ORDER BY point LIMIT 1",
                   path);
    if (both.Step()) throw StoreError(input + ": point " + std::to_string(both.Int(0)) + " is also in another of the databases");
    Statement count(db, "SELECT count(*) FROM shard.points", path);
    points = count.Step() ? static_cast<std::uint64_t>(count.Int(0)) : 0;
    CopyPointRows(db, shard.schema(), path);
    transaction.Commit();
  }
  shard.Detach();
  return points;
}

}  // namespace

std::vector<CheckedDatabase> CheckDatabases(const std::vector<std::string>& paths, unsigned threads) {
  std::vector<CheckedDatabase> checked(paths.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      if (paths[i].empty()) continue;
      try {
        // CheckWhole's checks, on the one connection.
        const SweepStore store = SweepStore::OpenReadOnly(paths[i]);
        store.ForEachPointResult([](const PointRun&) {});
        checked[i].identity = store.Identity();
      } catch (const StoreError&) {
        checked[i].identity.reset();
        checked[i].error = std::current_exception();
      }
    }
  };
  std::vector<std::jthread> pool;
  for (unsigned t = 1; t < std::min<std::size_t>(std::max(threads, 1u), paths.size()); ++t) pool.emplace_back(work);
  work();
  return checked;
}

SweepStore SweepStore::Merge(const std::string& path, const SweepIdentity& identity, const std::vector<std::string>& inputs,
                             const std::string& commandLine) {
  RemovePartial(path);
  const std::string partial = PartialDatabasePath(path);
  std::int64_t run = 0;
  std::uint64_t copied = 0;
  try {
    SweepStore store(OpenDatabase(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), partial);
    store.Describe(identity, {});
    store.StartRun(commandLine);
    // Until it is renamed the file is no sweep database, and a merge killed
    // midway leaves only the partial file, which the next one replaces: the
    // copies need no journal (nor could one transaction hold them all, as
    // SQLite attaches at most 10 databases to a connection), and the file
    // is synced once, by the last transaction. Each copy inserts the rows
    // of a shard between those of the others, which costs about twice a
    // copy in order; an ordered merge in SQL would decode every row.
    Execute(store.db_, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", partial);
    for (const std::string& input : inputs) copied += CopyShard(store.db_, input, partial);
    Execute(store.db_, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", partial);
    Transaction transaction(store.db_, partial);
    store.RecordCommitted(copied);
    transaction.Commit();
    run = store.run_;
  } catch (...) {
    std::remove(partial.c_str());
    std::remove((partial + "-journal").c_str());
    throw;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw StoreError("cannot rename " + partial + " to " + FileError(path, errno));
  SweepStore store = Open(path, SQLITE_OPEN_READWRITE);
  store.TakeRun(run, copied);
  return store;
}

}  // namespace cell::sweep
