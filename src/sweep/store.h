// The sweep database DIR/sweep.db: one SQLite file per sweep (or shard)
// holding what the sweep is, one row per point with its parameters and
// result, each point's time course and the fluxes of its closing report.
// The layout (kSchemaVersion, PRAGMA user_version) is described in the
// README; store.cpp holds its only definition.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sweep/point_run.h"
#include "sweep/point_source.h"
#include "sweep/sweep_plan.h"

struct sqlite3;

namespace cell::sweep {

inline constexpr int kSchemaVersion = 1;

// The names of the result columns of the points table, after the point
// number and the 24 parameters: outcome, fault_code, records, time,
// potential_mv, sodium, potassium, lithium, chloride,
// volume_per_anion_x1000, anion_charge, low_sodium_time, osor.
const std::vector<std::string>& ResultColumnNames();

// A failure of the database or its file: what() names the file and the
// reason ("database or disk is full", "Permission denied", ...).
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the database says the sweep is. Equal identities (see Differences)
// mean the same points with the same results.
struct SweepIdentity {
  std::string programVersion;
  std::string baseFile;  // the base parameter file's bytes
  DesignIdentity design;
  Shard shard;
};

// One line for each way `stored` and `given` differ, in words
// ("the design differs: stored grid 5 x 3, given grid 5 x 4"); empty
// when they are the same sweep. With `compareShard` the shards count too.
std::vector<std::string> Differences(const SweepIdentity& stored, const SweepIdentity& given, bool compareShard);

class SweepStore {
 public:
  // Creates `path` (which must not exist) with the schema and the sweep's
  // description, and starts a run with `commandLine`.
  static SweepStore Create(const std::string& path, const SweepIdentity& identity, const std::string& commandLine);
  // Opens an existing database for more points: checks the schema version
  // and starts a run. Throws StoreError for a file that is not a sweep
  // database of this version.
  static SweepStore OpenForResume(const std::string& path, const std::string& commandLine);
  // Opens a database to read it (rolling back a batch that a killed
  // sweep left unfinished, where the file may be written).
  static SweepStore OpenReadOnly(const std::string& path);

  SweepStore(SweepStore&&) noexcept;
  SweepStore& operator=(SweepStore&&) noexcept;
  ~SweepStore();

  const std::string& path() const { return path_; }
  SweepIdentity Identity() const;

  // Point numbers already stored, ascending; callback returns false to stop.
  void ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const;
  std::uint64_t StoredPointCount() const;

  // Writes the points in one transaction (points, records, fluxes).
  void Commit(const std::vector<PointRun>& points);

  // Marks the current run ended ("finished", "interrupted" or "failed"),
  // with its point count, and leaves the database as one file.
  void EndRun(const std::string& how, std::uint64_t pointsRun);

  // Reads point p; nullopt when it is not stored.
  std::optional<PointRun> ReadPoint(std::uint64_t point) const;
  // Visits every stored point in ascending order, without records and
  // fluxes (results and parameter values only).
  void ForEachPointResult(const std::function<void(const PointRun&)>& visit) const;

  // Copies every point, record and flux row of `other` (a database file of
  // the same sweep) into this one in one transaction. Throws StoreError
  // naming a point both hold.
  void CopyPointsFrom(const std::string& otherPath);

  sqlite3* handle() const { return db_; }

 private:
  SweepStore(sqlite3* db, std::string path);
  void StartRun(const std::string& commandLine);
  sqlite3* db_ = nullptr;
  std::string path_;
  std::int64_t run_ = 0;
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

}  // namespace cell::sweep
