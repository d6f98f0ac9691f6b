#include "sweep/store.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <utility>

#include "sweep/output_dir.h"
#include "sweep/point_columns.h"
#include "sweep/stored_identity.h"

namespace cell::sweep {

namespace {

// The tables of the runs and settings. With the tables of the identity
// and the points (stored_identity.cpp, point_columns.cpp), the layout of
// version kSchemaVersion: changing a table or a column means a new
// version number, and docs/database.md changed with it.
constexpr const char* kRunTables = R"(CREATE TABLE runs (
  run INTEGER PRIMARY KEY,
  command_line TEXT NOT NULL,
  started_at TEXT NOT NULL,
  finished_at TEXT,
  ended TEXT,
  points_run INTEGER
);
CREATE TABLE settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)";

// A database made before settings were stored lacks the table; the first
// SetSetting makes it.
constexpr const char* kSettingsTable = "CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

std::string Schema() {
  return IdentityTablesSchema() + kRunTables + PointTablesSchema() + "PRAGMA user_version = " +
         std::to_string(kSchemaVersion) + ";\n";
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// For a sweep that writes: one writer holding the file for the whole run
// (no shared-memory file, so it works on network file systems too), and a
// rollback journal synced at every commit, so that a kill or a power cut
// loses at most the batch being written: the next open rolls it back from
// the journal ("sweep.db-journal", which must stay beside the database).
// Large pages and a cache that holds a whole batch: the writer stores
// about 2 kB a point, and with the default 4 kB pages and 2 MB cache it
// spent half its time spilling pages (bench/store_writer.cpp).
constexpr const char* kWritingPragmas =
    "PRAGMA page_size = 65536; PRAGMA cache_size = -32768; PRAGMA main.locking_mode = EXCLUSIVE; "
    "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;";

void PrepareForWriting(sqlite3* db, const std::string& path) { Execute(db, kWritingPragmas, path); }

// The columns of a table of the layout, in order.
std::vector<std::string> ExpectedColumns(const std::string& table) {
  std::vector<std::string> names = IdentityColumns(table);
  for (const PointTable& t : PointTables()) {
    if (t.name != table) continue;
    names.emplace_back("point");
    for (const PointColumn& c : t.columns) names.push_back(c.name);
  }
  return names;
}

// The layout: version, tables, views and their columns. Throws BadDatabase.
void CheckSchema(sqlite3* db, const std::string& path) {
  Statement version(db, "PRAGMA user_version", path);
  const std::int64_t found = version.Step() ? version.Int(0) : 0;
  Statement tables(db, "SELECT count(*) FROM sqlite_schema WHERE name IN ('sweep','points','records','fluxes')", path);
  const bool ours = tables.Step() && tables.Int(0) == 4;
  if (!ours) throw BadDatabase(path + ": not a sweep database");
  if (found != kSchemaVersion) {
    throw BadDatabase(path + ": a sweep database of layout version " + std::to_string(found) +
                      ", this program reads version " + std::to_string(kSchemaVersion));
  }
  std::vector<std::string> names = {"sweep", "varied"};
  for (const PointTable& t : PointTables()) names.push_back(t.name);
  for (const std::string& table : names) {
    Statement info(db, "PRAGMA table_info(" + table + ")", path);
    const std::vector<std::string> expected = ExpectedColumns(table);
    std::size_t c = 0;
    bool same = true;
    while (info.Step()) {
      same = same && c < expected.size() && info.Text(1) == expected[c];
      ++c;
    }
    if (!same || c != expected.size()) {
      throw BadDatabase(path + ": table " + table + " lacks the columns of a sweep database of layout version " +
                        std::to_string(kSchemaVersion));
    }
  }
}

// Refuses a point number outside the sweep's points or its shard.
void CheckPointNumber(std::int64_t point, const SweepIdentity& id, const std::string& path) {
  const std::uint64_t p = static_cast<std::uint64_t>(point);
  if (point < 0 || p >= id.design.pointCount) {
    throw BadDatabase(path + ": table points holds point " + std::to_string(point) + ", outside the sweep's 0 to " +
                      std::to_string(id.design.pointCount - 1));
  }
  if (p % id.shard.count != id.shard.index) {
    throw BadDatabase(path + ": table points holds point " + std::to_string(point) + ", which is not of shard " +
                      std::to_string(id.shard.index) + "/" + std::to_string(id.shard.count));
  }
}

// Refuses a point number that does not come after the one before it: a
// damaged table (its index in disorder) yields the points out of order.
void CheckAscending(std::int64_t point, std::optional<std::int64_t>& previous, const std::string& path,
                    const std::string& table = "points") {
  if (previous && point <= *previous) {
    throw BadDatabase(path + ": table " + table + " is damaged: point " + std::to_string(point) + " comes after point " +
                      std::to_string(*previous) + " (PRAGMA integrity_check tells more)");
  }
  previous = point;
}

// A row of the points table ("SELECT * FROM points"), its number and
// every value checked.
PointRun PointFromRow(const Statement& row, const SweepIdentity& id, const std::string& path) {
  PointRun p;
  CheckPointNumber(row.Int(0), id, path);
  p.point = static_cast<std::uint64_t>(row.Int(0));
  ReadRow(PointsTable(), row, p, path);
  return p;
}

}  // namespace

const std::vector<std::string>& ResultColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const PointColumn* column : ResultColumns()) list.push_back(column->name);
    return list;
  }();
  return names;
}

struct SweepStore::Statements {
  Statements(sqlite3* db, const std::string& path)
      : writer(db, path), runCount(db, "UPDATE runs SET points_run = ? WHERE run = ?", path) {}
  PointWriter writer;
  Statement runCount;
};

void SweepStore::RecordCommitted(std::uint64_t points) {
  Statement& update = statements_->runCount;
  update.Bind(1, static_cast<std::int64_t>(committed_ + points));
  update.Bind(2, run_);
  update.Run();
}

SweepStore::SweepStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

SweepStore::SweepStore(SweepStore&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      path_(std::move(other.path_)),
      run_(other.run_),
      committed_(other.committed_),
      identity_(std::move(other.identity_)),
      statements_(std::move(other.statements_)) {}

SweepStore& SweepStore::operator=(SweepStore&& other) noexcept {
  std::swap(db_, other.db_);
  std::swap(path_, other.path_);
  std::swap(run_, other.run_);
  std::swap(committed_, other.committed_);
  std::swap(identity_, other.identity_);
  std::swap(statements_, other.statements_);
  return *this;
}

SweepStore::~SweepStore() {
  statements_.reset();
  if (db_ != nullptr) sqlite3_close(db_);
}

bool IsSqliteFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  return in.gcount() == 16 && std::string(magic, 16) == std::string("SQLite format 3\0", 16);
}

bool HoldsNoSweep(const std::filesystem::path& dir, const std::string& databaseName) {
  const std::string partial = PartialDatabasePath(databaseName);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name != partial && name != partial + "-journal") return false;
  }
  return !error;
}

void SweepStore::RemovePartial(const std::string& path) {
  const std::string partial = PartialDatabasePath(path);
  for (const std::string& stale : {partial, partial + "-journal"}) {
    if (std::remove(stale.c_str()) != 0 && errno != ENOENT) throw StoreError("cannot remove " + FileError(stale, errno));
  }
}

SweepStore SweepStore::Create(const std::string& path, const SweepIdentity& identity, const std::string& commandLine,
                              const Settings& settings) {
  // The database is made whole under another name and renamed into place,
  // so that a sweep killed while making it leaves no database that is not
  // one (only the partial file, which the next attempt replaces).
  RemovePartial(path);
  const std::string partial = PartialDatabasePath(path);
  {
    SweepStore store(OpenDatabase(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), partial);
    store.Describe(identity, settings);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw StoreError("cannot rename " + partial + " to " + FileError(path, errno));
  return OpenForResume(path, commandLine);
}

void SweepStore::Describe(const SweepIdentity& identity, const Settings& settings) {
  PrepareForWriting(db_, path_);
  Transaction transaction(db_, path_);
  Execute(db_, Schema(), path_);
  WriteIdentity(db_, identity, path_);
  Statement setting(db_, "INSERT INTO settings VALUES (?, ?)", path_);
  for (const auto& [name, value] : settings) {
    setting.Bind(1, name);
    setting.Bind(2, value);
    setting.Run();
  }
  transaction.Commit();
}

SweepStore SweepStore::Open(const std::string& path, int flags) {
  SweepStore store(OpenDatabase(path, flags), path);
  if ((flags & SQLITE_OPEN_READWRITE) != 0) PrepareForWriting(store.db_, path);
  CheckSchema(store.db_, path);
  store.identity_ = ReadCheckedIdentity(store.db_, path);
  return store;
}

SweepStore SweepStore::OpenForResume(const std::string& path, const std::string& commandLine) {
  SweepStore store = Open(path, SQLITE_OPEN_READWRITE);
  store.StartRun(commandLine);
  return store;
}

SweepStore SweepStore::OpenReadOnly(const std::string& path) {
  // Opened for writing where the file allows it, so that a batch a killed
  // sweep left unfinished can be rolled back; nothing else is written.
  SweepStore store(OpenDatabase(path, SQLITE_OPEN_READWRITE), path);
  CheckSchema(store.db_, path);
  store.identity_ = ReadCheckedIdentity(store.db_, path);
  return store;
}

SweepStore SweepStore::OpenForReading(const std::string& path) { return Open(path, SQLITE_OPEN_READONLY); }

void SweepStore::CheckWhole(const std::string& path) {
  const SweepStore store = OpenForReading(path);
  store.ForEachPointResult([](const PointRun&) {});
}

std::optional<std::string> SweepStore::Setting(const std::string& name) const {
  Statement table(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", path_);
  if (!table.Step() || table.Int(0) == 0) return std::nullopt;
  Statement setting(db_, "SELECT typeof(value), length(CAST(value AS BLOB)), value FROM settings WHERE name = ?", path_);
  setting.Bind(1, name);
  if (!setting.Step()) return std::nullopt;
  if (setting.Text(0) != "text" || setting.Int(1) > 1000) {
    throw BadDatabase(path_ + ": table settings, setting " + name + " holds " +
                      (setting.Text(0) == "text" ? std::to_string(setting.Int(1)) + " bytes" : setting.Text(0)) +
                      ", not a short text");
  }
  return setting.Text(2);
}

void SweepStore::SetSetting(const std::string& name, const std::string& value) {
  Execute(db_, kSettingsTable, path_);
  Statement set(db_, "INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)", path_);
  set.Bind(1, name);
  set.Bind(2, value);
  set.Run();
}

void SweepStore::StartRun(const std::string& commandLine) {
  Statement run(db_, "INSERT INTO runs (command_line, started_at, points_run) VALUES (?, ?, 0)", path_);
  run.Bind(1, commandLine);
  run.Bind(2, NowUtc());
  run.Run();
  run_ = sqlite3_last_insert_rowid(db_);

  statements_ = std::make_unique<Statements>(db_, path_);
}

void SweepStore::TakeRun(std::int64_t run, std::uint64_t committed) {
  run_ = run;
  committed_ = committed;
  statements_ = std::make_unique<Statements>(db_, path_);
}

SweepIdentity SweepStore::Identity() const { return identity_; }

void SweepStore::ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const {
  Statement points(db_, "SELECT point FROM points ORDER BY point", path_);
  std::optional<std::int64_t> previous;
  while (points.Step()) {
    CheckPointNumber(points.Int(0), identity_, path_);
    CheckAscending(points.Int(0), previous, path_);
    if (!visit(static_cast<std::uint64_t>(points.Int(0)))) return;
  }
}

std::uint64_t SweepStore::StoredPointCount() const {
  Statement count(db_, "SELECT count(*) FROM points", path_);
  return count.Step() ? static_cast<std::uint64_t>(count.Int(0)) : 0;
}

void SweepStore::Commit(const std::vector<PointRun>& points) {
  if (points.empty()) return;
  Transaction transaction(db_, path_);
  for (const PointRun& point : points) statements_->writer.Write(point);
  RecordCommitted(points.size());
  transaction.Commit();
  committed_ += points.size();
}

void SweepStore::EndRun(const std::string& how) {
  Statement end(db_, "UPDATE runs SET finished_at = ?, ended = ?, points_run = ? WHERE run = ?", path_);
  end.Bind(1, NowUtc());
  end.Bind(2, how);
  end.Bind(3, static_cast<std::int64_t>(committed_));
  end.Bind(4, run_);
  end.Run();
  statements_.reset();
}

std::optional<PointRun> SweepStore::ReadPoint(std::uint64_t point) const {
  std::optional<PointRun> p;
  for (const PointTable& table : PointTables()) {
    Statement select(db_, "SELECT * FROM " + table.name + " WHERE point = ?", path_);
    select.Bind(1, static_cast<std::int64_t>(point));
    if (!select.Step()) {
      if (!p) return std::nullopt;
      continue;
    }
    if (!p) {
      p = PointFromRow(select, identity_, path_);
    } else {
      ReadRow(table, select, *p, path_);
    }
  }
  return p;
}

bool SweepStore::HoldsSteadyStates() const {
  Statement any(db_, "SELECT EXISTS (SELECT 1 FROM steady_states)", path_);
  return any.Step() && any.Int(0) != 0;
}

void SweepStore::ForEachPointResult(const std::function<void(const PointRun&)>& visit) const { ForEachPoint({}, visit); }

void SweepStore::ForEachPoint(const PointParts& parts, const std::function<void(const PointRun&)>& visit) const {
  // Every row, also those of numbers no point has, which are refused.
  ForEachPointIn(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), parts, visit);
}

void SweepStore::ForEachPointIn(std::int64_t first, std::int64_t last, const PointParts& parts,
                                const std::function<void(const PointRun&)>& visit) const {
  // One query per table, each in point order, read side by side. A row of
  // another table whose point the points table lacks is not read (as
  // ReadPoint would not find it).
  struct Side {
    const PointTable* table;
    std::vector<const PointColumn*> columns;
    Statement rows;
    bool more = false;
    std::optional<std::int64_t> previous;
  };
  std::vector<Side> sides;
  for (const PointTable& table : PointTables()) {
    if (&table == &PointsTable()) continue;
    const bool courses = table.name == "time_courses", fluxes = table.name == "fluxes";
    if (courses ? parts.recordValues.empty() : fluxes && parts.fluxCells.empty()) continue;
    Side side{&table, {}, {}, false, std::nullopt};
    if (courses) {
      side.columns = TimeCourseColumns(parts.recordValues);
    } else if (fluxes) {
      side.columns = FluxCellColumns(parts.fluxCells);
    } else {
      for (const PointColumn& column : table.columns) side.columns.push_back(&column);
    }
    std::string sql = "SELECT point";
    for (const PointColumn* column : side.columns) sql += ", " + column->name;
    side.rows = Statement(db_, sql + " FROM " + table.name + " WHERE point BETWEEN ? AND ? ORDER BY point", path_);
    side.rows.Bind(1, first);
    side.rows.Bind(2, last);
    side.more = side.rows.Step();
    sides.push_back(std::move(side));
  }
  Statement select(db_, "SELECT * FROM points WHERE point BETWEEN ? AND ? ORDER BY point", path_);
  select.Bind(1, first);
  select.Bind(2, last);
  std::optional<std::int64_t> previous;
  PointRun p;
  while (select.Step()) {
    const std::int64_t number = select.Int(0);
    CheckAscending(number, previous, path_);
    CheckPointNumber(number, identity_, path_);
    p.point = static_cast<std::uint64_t>(number);
    p.records.clear();
    p.hasFluxes = false;
    p.steady.reset();
    p.fluxes = {};
    ReadRow(PointsTable(), select, p, path_);
    for (Side& side : sides) {
      for (; side.more && side.rows.Int(0) <= number; side.more = side.rows.Step()) {
        CheckAscending(side.rows.Int(0), side.previous, path_, side.table->name);
        if (side.rows.Int(0) == number) ReadRow(*side.table, side.columns, side.rows, p, path_);
      }
    }
    visit(p);
  }
}

}  // namespace cell::sweep
