// The sweep database DIR/sweep.db: one SQLite file per sweep (or shard)
// holding what the sweep is, one row per point with its parameters and
// result, each point's time course and the fluxes of its closing report.
// The layout (kSchemaVersion, PRAGMA user_version) is described in
// docs/database.md; point_columns.cpp defines the tables of the points,
// stored_identity.cpp those of the sweep's identity, store.cpp the rest.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/simulate.h"
#include "sweep/point_run.h"
#include "sweep/point_source.h"
#include "sweep/sqlite_db.h"
#include "sweep/staging.h"
#include "sweep/sweep_identity.h"
#include "sweep/sweep_plan.h"

struct sqlite3;

namespace cell::sweep {

inline constexpr int kSchemaVersion = 4;

// Most points a sweep database may describe (the largest design of every
// program that writes one).
inline constexpr std::uint64_t kMaxStoredPoints = kMaxGridPoints;
// Most bytes of the base file and of the points file a database may hold.
inline constexpr std::uint64_t kMaxStoredBaseFileBytes = kBaseFileMaxBytes;
inline constexpr std::uint64_t kMaxStoredPointsFileBytes = kMaxPointsFileBytes;
// Most bytes of a stored protocol text.
inline constexpr std::uint64_t kMaxStoredProtocolBytes = 1 << 20;

// The names of the result columns of the points table, after the point
// number and the 24 parameters: outcome, fault_code, records, time,
// potential_mv, sodium, potassium, lithium, chloride,
// volume_per_anion_x1000, anion_charge, low_sodium_time, osor.
const std::vector<std::string>& ResultColumnNames();

// True when the file at `path` begins as an SQLite 3 database does.
bool IsSqliteFile(const std::string& path);

// Where SweepStore::Create makes a database before it is renamed to `path`.
inline std::string PartialDatabasePath(const std::string& path) { return path + ".partial"; }

// Whether the directory `dir` holds nothing but what a Create of
// dir/`databaseName` killed while making it left behind (the partial file
// and its journal, which the next Create replaces): a directory a new
// sweep may start in. False when `dir` cannot be read.
bool HoldsNoSweep(const std::filesystem::path& dir, const std::string& databaseName);

class SweepStore {
 public:
  // Creates `path` (which must not exist) with the schema, the sweep's
  // description and `settings` (see Setting), and starts a run with
  // `commandLine`. The file appears complete: it is made as
  // PartialDatabasePath(path) and renamed.
  using Settings = std::vector<std::pair<std::string, std::string>>;
  static SweepStore Create(const std::string& path, const SweepIdentity& identity, const std::string& commandLine,
                           const Settings& settings = {});
  // Opens an existing database for more points: checks the schema version
  // and starts a run. Throws StoreError for a file that is not a sweep
  // database of this version.
  static SweepStore OpenForResume(const std::string& path, const std::string& commandLine);
  // Opens a database to read it (rolling back a batch that a killed
  // sweep left unfinished, where the file may be written).
  static SweepStore OpenReadOnly(const std::string& path);
  // Opens a database only to read it: nothing is written to the file, not
  // even to roll back an unfinished batch.
  static SweepStore OpenForReading(const std::string& path);
  // Every open checks the layout version, the tables, the size of the file
  // against its point count and the description of the sweep (one row;
  // every column of its type; counts, shards and names in range) and
  // throws BadDatabase. The rows of the points are checked as they are
  // read: a point number outside the sweep or its shard, a number column
  // holding text or a blob, an unknown outcome.
  //
  // Checks the whole file without writing to it, as every reader of the
  // points table would find it: the open's checks and every point's row.
  // Throws BadDatabase, or StoreError when SQLite cannot read it.
  static void CheckWhole(const std::string& path);

  SweepStore(SweepStore&&) noexcept;
  SweepStore& operator=(SweepStore&&) noexcept;
  ~SweepStore();

  const std::string& path() const { return path_; }
  SweepIdentity Identity() const;

  // Point numbers already stored, ascending; callback returns false to stop.
  // Throws BadDatabase for a number outside the sweep or its shard.
  void ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const;
  std::uint64_t StoredPointCount() const;

  // Writes the points in one transaction (points, records, fluxes).
  void Commit(const std::vector<PointRun>& points);

  // A new, empty staging buffer for this store.
  std::unique_ptr<StagingBuffer> NewStagingBuffer();
  // At most this many staging buffers in one commit (SQLite attaches at
  // most 10 databases to one connection).
  static constexpr std::size_t kMaxStagingBuffers = 8;
  // Moves the points of the buffers, in their order, into the store in one
  // transaction and empties them; returns the number of points. No buffer
  // may be in use by another thread meanwhile.
  std::uint64_t CommitStaged(const std::vector<StagingBuffer*>& buffers);

  // Marks the current run ended ("finished", "interrupted", "failed",
  // "incomplete") with the number of points it committed (which every
  // commit also records, so that a killed run's row says it too), and
  // leaves the database as one file.
  void EndRun(const std::string& how);
  // Points this run has committed so far (Commit, CommitStaged, CopyPointsFrom).
  std::uint64_t CommittedThisRun() const { return committed_; }

  // A setting of how the sweep writes ("files": "yes" or "no"), stored so
  // that a resume does what the first run did; nullopt when none is stored
  // (also in a database of a program that stored none). Throws BadDatabase
  // for a value longer than 1,000 bytes or not text.
  std::optional<std::string> Setting(const std::string& name) const;
  void SetSetting(const std::string& name, const std::string& value);

  // Reads point p; nullopt when it is not stored.
  std::optional<PointRun> ReadPoint(std::uint64_t point) const;
  // Whether any point holds its steady state (the sweep found them).
  bool HoldsSteadyStates() const;
  // Visits every stored point in ascending order, without records and
  // fluxes (results and parameter values only). The PointRun visited is
  // reused from one point to the next.
  void ForEachPointResult(const std::function<void(const PointRun&)>& visit) const;
  // The same with each point's time course and fluxes where `parts` asks
  // for them, read and checked as ReadPoint reads them, but with one query
  // per table instead of three per point.
  struct PointParts {
    // The values of each record to read (positions in kRecordValueNames;
    // the times are always read): none reads no time course.
    std::vector<std::size_t> recordValues;
    // The cells of the flux tables to read, as {table, ion, pathway} (a
    // cell 0 by construction has no column and reads as 0): none reads no
    // fluxes.
    std::vector<std::array<std::size_t, 3>> fluxCells;
  };
  void ForEachPoint(const PointParts& parts, const std::function<void(const PointRun&)>& visit) const;
  // The same for the points `first` to `last` alone.
  void ForEachPointIn(std::int64_t first, std::int64_t last, const PointParts& parts,
                      const std::function<void(const PointRun&)>& visit) const;

  // Makes `path` (which must not exist) the database of the sweep
  // `identity` with every point of the databases `inputs` (of shards of
  // that sweep, as the caller has checked), and starts a run with
  // `commandLine` that counts them. The rows are copied as they are stored,
  // with SQLite's bulk copy of whole tables; the file appears complete or
  // not at all: it is made as PartialDatabasePath(path), synced and
  // renamed. Throws StoreError, naming the input and the point, when an
  // input holds a point of an earlier one.
  static SweepStore Merge(const std::string& path, const SweepIdentity& identity, const std::vector<std::string>& inputs,
                          const std::string& commandLine);

 private:
  SweepStore(sqlite3* db, std::string path);
  static SweepStore Open(const std::string& path, int flags);
  // Removes what a Create or Merge of `path` killed midway left.
  static void RemovePartial(const std::string& path);
  void StartRun(const std::string& commandLine);
  // Goes on with the run `run` of the database, which has committed
  // `committed` points.
  void TakeRun(std::int64_t run, std::uint64_t committed);
  // Writes the schema and the sweep's description in one transaction.
  void Describe(const SweepIdentity& identity, const Settings& settings);
  // Inside the transaction that commits `points` more: the run's row says
  // so, and keeps saying what the run committed even after a kill.
  void RecordCommitted(std::uint64_t points);
  sqlite3* db_ = nullptr;
  std::string path_;
  std::int64_t run_ = 0;
  std::uint64_t committed_ = 0;
  SweepIdentity identity_;  // checked at the open
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

}  // namespace cell::sweep
