#include "sweep/store.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "base/quoted_token.h"
#include "run/report_writer.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"

namespace cell::sweep {

namespace {

// The layout, version kSchemaVersion. Changing a table or a column means a
// new version number and the README's description changed with it.
constexpr const char* kSweepTable = R"(CREATE TABLE sweep (
  program_version TEXT NOT NULL,
  design TEXT NOT NULL,
  sample TEXT,
  seed INTEGER,
  base_file BLOB NOT NULL,
  points_file BLOB,
  point_count INTEGER NOT NULL,
  shard_index INTEGER NOT NULL,
  shard_count INTEGER NOT NULL,
  protocol TEXT
);
CREATE TABLE varied (
  position INTEGER PRIMARY KEY,
  parameter TEXT NOT NULL,
  kind TEXT NOT NULL,
  specification TEXT NOT NULL,
  value_count INTEGER
);
CREATE TABLE runs (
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

// Columns of doubles are declared without a type: SQLite then stores every
// value as the 8-byte double it is given. A column declared REAL would keep
// integral values as integers and turn -0.0 into 0, and costs the writer
// time to find out which values are integral.

// The result columns of `points` after the 24 parameters.
constexpr const char* kResultColumns[] = {
    "outcome TEXT NOT NULL", "fault_code INTEGER", "records INTEGER NOT NULL", "time", "potential_mv", "sodium",
    "potassium", "lithium", "chloride", "volume_per_anion_x1000", "anion_charge", "low_sodium_time", "osor"};
constexpr std::size_t kResultColumnCount = std::size(kResultColumns);

// A record of the time course: its values, each a column of the records
// view and, with the record's number, of table time_courses.
constexpr const char* kRecordValues[] = {"time",      "potential_mv", "sodium",      "potassium",
                                         "lithium",   "chloride",     "volume_per_anion_x1000",
                                         "anion_charge", "rate_sodium", "rate_potassium",
                                         "rate_lithium", "rate_chloride"};
constexpr std::size_t kRecordValueCount = std::size(kRecordValues);
constexpr std::size_t kMaxRecords = kStoredRecordCount;  // record 0 to record 10

std::string RecordColumn(std::size_t record, const char* value) {
  return "record_" + std::to_string(record) + "_" + value;
}

constexpr const char* kFluxTables[] = {"net", "influx", "efflux"};
constexpr const char* kIons[] = {"sodium", "potassium", "lithium", "chloride"};
constexpr const char* kPathways[] = {"sodium_pump",      "lithium_pump",     "channel",
                                     "nacl_cotransport", "licl_cotransport", "nali_exchange",
                                     "kcl_cotransport",  "nkcc_cotransport", "lkcc_cotransport"};
struct FluxCell {
  std::size_t table, ion, pathway;
};

// The cells of the flux tables that are not 0 by construction, in table,
// ion, pathway order: the columns of table fluxes.
const std::vector<FluxCell>& FluxCells() {
  static const std::vector<FluxCell> cells = [] {
    std::vector<FluxCell> list;
    for (std::size_t t = 0; t < 3; ++t) {
      for (std::size_t ion = 0; ion < 4; ++ion) {
        for (std::size_t p = 0; p < 9; ++p) {
          if (!FluxCellIsAlwaysZero(t, ion, p)) list.push_back({t, ion, p});
        }
      }
    }
    return list;
  }();
  return cells;
}

std::string FluxColumn(const FluxCell& c) {
  return std::string(kFluxTables[c.table]) + "_" + kIons[c.ion] + "_" + kPathways[c.pathway];
}

// The tables of the points, their time courses and fluxes: the same in a
// sweep database and in a staging buffer, so that moving rows from one to
// the other copies them as they are.
std::string PointTables() {
  std::string sql = "CREATE TABLE points (\n  point INTEGER PRIMARY KEY";
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    sql += ",\n  " + std::string(kParameters[i].name) + (i == kHpIndex ? " INTEGER NOT NULL" : " NOT NULL");
  }
  for (const char* column : kResultColumns) sql += ",\n  " + std::string(column);
  // A point's whole time course is one row: a sweep stores some ten
  // records a point, and one row for each made the writer the bottleneck
  // of a sweep (and needed an index on (point, record) besides).
  sql += "\n);\nCREATE TABLE time_courses (\n  point INTEGER PRIMARY KEY";
  for (std::size_t r = 0; r < kMaxRecords; ++r) {
    for (const char* value : kRecordValues) sql += ",\n  " + RecordColumn(r, value);
  }
  sql += "\n);\nCREATE TABLE fluxes (\n  point INTEGER PRIMARY KEY";
  for (const FluxCell& c : FluxCells()) sql += ",\n  " + FluxColumn(c) + " NOT NULL";
  sql += "\n);\n";
  return sql;
}

// The time courses one record a row, as most readers want them: the
// records of point p in order are SELECT * FROM records WHERE point = p
// ORDER BY record (a lookup by the primary key of time_courses per record).
std::string RecordsView() {
  std::string sql = "CREATE VIEW records AS";
  for (std::size_t r = 0; r < kMaxRecords; ++r) {
    sql += r == 0 ? "\n  SELECT point, " : "\n  UNION ALL SELECT point, ";
    sql += std::to_string(r) + " AS record";
    for (const char* value : kRecordValues) sql += ", " + RecordColumn(r, value) + " AS " + value;
    sql += " FROM time_courses WHERE " + RecordColumn(r, "time") + " IS NOT NULL";
  }
  return sql + ";\n";
}

std::string Schema() {
  return kSweepTable + PointTables() + RecordsView() + "PRAGMA user_version = " + std::to_string(kSchemaVersion) +
         ";\n";
}

std::string Placeholders(std::size_t n) {
  std::string text = "(";
  for (std::size_t i = 0; i < n; ++i) text += i == 0 ? "?" : ",?";
  return text + ")";
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// "PATH: what SQLite says (the system's reason)", the second part when an
// operating-system call failed. SQLite keeps the errno of its own last
// failed call, but reads it after cleaning up, which may have cleared it;
// `error` is errno as the failing call returned.
std::string Reason(sqlite3* db, const std::string& path, int error) {
  const int code = sqlite3_errcode(db);
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    return BusyMessage(dir.empty() ? std::filesystem::path(".") : dir);
  }
  std::string text = path + ": " + sqlite3_errmsg(db);
  if (sqlite3_system_errno(db) != 0) error = sqlite3_system_errno(db);
  if (error != 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN)) {
    text += std::string(" (") + std::strerror(error) + ")";
  }
  return text;
}

// A prepared statement, finalized with its owner.
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const std::string& sql, const std::string& path) : db_(db), path_(path) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  Statement(Statement&& other) noexcept
      : db_(other.db_), path_(std::move(other.path_)), stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&& other) noexcept {
    std::swap(db_, other.db_);
    std::swap(path_, other.path_);
    std::swap(stmt_, other.stmt_);
    return *this;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  bool Prepared() const { return stmt_ != nullptr; }

  void Bind(int i, double x) { Check(sqlite3_bind_double(stmt_, i, x)); }
  void Bind(int i, std::int64_t x) { Check(sqlite3_bind_int64(stmt_, i, x)); }
  void Bind(int i, const std::string& text) { Check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT)); }
  void BindBlob(int i, const std::string& bytes) {
    Check(sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  }
  void BindNull(int i) { Check(sqlite3_bind_null(stmt_, i)); }
  void Bind(int i, const std::optional<double>& x) { x ? Bind(i, *x) : BindNull(i); }
  void Bind(int i, const std::optional<std::string>& x) { x ? Bind(i, *x) : BindNull(i); }

  // One step; true while it yields a row.
  bool Step() {
    errno = 0;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  void Run() {
    Step();
    Reset();
  }
  void Reset() { sqlite3_reset(stmt_); }

  bool IsNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  int Type(int c) const { return sqlite3_column_type(stmt_, c); }
  int Columns() const { return sqlite3_column_count(stmt_); }
  std::string ColumnName(int c) const { return sqlite3_column_name(stmt_, c); }
  double Double(int c) const { return sqlite3_column_double(stmt_, c); }
  std::int64_t Int(int c) const { return sqlite3_column_int64(stmt_, c); }
  std::string Text(int c) const {
    const void* bytes = sqlite3_column_blob(stmt_, c);
    const int n = sqlite3_column_bytes(stmt_, c);
    return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  std::optional<double> OptionalDouble(int c) const { return IsNull(c) ? std::nullopt : std::optional<double>(Double(c)); }
  std::optional<std::string> OptionalText(int c) const { return IsNull(c) ? std::nullopt : std::optional<std::string>(Text(c)); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) Fail();
  }
  [[noreturn]] void Fail() { throw StoreError(Reason(db_, path_, errno)); }
  sqlite3* db_ = nullptr;
  std::string path_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Execute(sqlite3* db, const std::string& sql, const std::string& path) {
  char* message = nullptr;
  errno = 0;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    const int error = errno;
    sqlite3_free(message);
    throw StoreError(Reason(db, path, error));
  }
}

sqlite3* OpenDatabase(const std::string& path, int flags) {
  // SQLite's memory statistics take one lock for the whole process at every
  // allocation; the threads that stage points would wait for each other on
  // it. Set once, before SQLite's first use (later it has no effect).
  static const int initialized = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return sqlite3_initialize();
  }();
  (void)initialized;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = db != nullptr ? Reason(db, path, errno) : path + ": " + sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError(why);
  }
  sqlite3_extended_result_codes(db, 0);
  return db;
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

void PrepareForWriting(sqlite3* db, const std::string& path) {
  Execute(db, kWritingPragmas, path);
}

// The tables PointTables makes.
constexpr const char* kPointTableNames[] = {"points", "time_courses", "fluxes"};

// Copies every row of the point tables of the attached database `from`
// into main's as they are (inside the caller's transaction).
void CopyPointRows(sqlite3* db, const std::string& from, const std::string& path) {
  for (const char* table : kPointTableNames) {
    Execute(db, std::string("INSERT INTO main.") + table + " SELECT * FROM " + from + "." + table, path);
  }
}

// The columns of the tables PointTables and kSweepTable make, in order.
std::vector<std::string> ExpectedColumns(const std::string& table) {
  if (table == "sweep") {
    return {"program_version", "design", "sample", "seed", "base_file", "points_file", "point_count", "shard_index",
            "shard_count", "protocol"};
  }
  if (table == "varied") return {"position", "parameter", "kind", "specification", "value_count"};
  std::vector<std::string> names = {"point"};
  if (table == "points") {
    for (std::size_t i = 0; i < kParameterCount; ++i) names.emplace_back(kParameters[i].name);
    for (const std::string& c : ResultColumnNames()) names.push_back(c);
  } else if (table == "time_courses") {
    for (std::size_t r = 0; r < kMaxRecords; ++r) {
      for (const char* value : kRecordValues) names.push_back(RecordColumn(r, value));
    }
  } else {
    for (const FluxCell& c : FluxCells()) names.push_back(FluxColumn(c));
  }
  return names;
}

// The largest file a database of `points` points may be: a point takes
// some 2.3 kB, and the stored base and points files at most their bounds.
std::uint64_t MaxDatabaseBytes(std::uint64_t points) {
  return (std::uint64_t{1} << 29) + kMaxStoredPointsFileBytes + points * (std::uint64_t{1} << 16);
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
  for (const char* table : {"sweep", "varied", "points", "time_courses", "fluxes"}) {
    Statement info(db, std::string("PRAGMA table_info(") + table + ")", path);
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

const char* TypeName(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "an integer";
    case SQLITE_FLOAT: return "a real number";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "a blob";
    default: return "NULL";
  }
}

// What a column of the sweep description may hold.
enum class Holds { kText, kBytes, kInteger };
struct DescriptionColumn {
  const char* name;
  Holds holds;
  bool nullable;
  std::uint64_t maxBytes;  // for text and bytes
};

// Checks the columns of the row `row`, selected as "typeof(c), length(c)"
// for each column of `columns` in turn, before any value is read.
void CheckDescription(const Statement& row, const std::vector<DescriptionColumn>& columns, const std::string& where) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const DescriptionColumn& column = columns[i];
    const int c = static_cast<int>(2 * i);
    const std::string type = row.Text(c);
    const std::string place = where + ", column " + column.name;
    if (type == "null") {
      if (!column.nullable) throw BadDatabase(place + " is NULL");
      continue;
    }
    const bool fits = column.holds == Holds::kInteger ? type == "integer"
                      : column.holds == Holds::kText  ? type == "text"
                                                      : type == "blob" || type == "text";
    if (!fits) {
      const char* wanted = column.holds == Holds::kInteger ? "an integer" : column.holds == Holds::kText ? "text" : "bytes";
      throw BadDatabase(place + " holds " + (type == "real" ? std::string("a real number") : type) + ", not " + wanted);
    }
    if (column.holds != Holds::kInteger && static_cast<std::uint64_t>(row.Int(c + 1)) > column.maxBytes) {
      throw BadDatabase(place + " holds " + std::to_string(row.Int(c + 1)) + " bytes, more than the " +
                        std::to_string(column.maxBytes) + " it may");
    }
  }
}

std::string TypeAndLength(const std::vector<DescriptionColumn>& columns) {
  std::string sql;
  for (const DescriptionColumn& c : columns) {
    sql += std::string(sql.empty() ? "" : ", ") + "typeof(" + c.name + "), length(CAST(" + c.name + " AS BLOB))";
  }
  return sql;
}

std::int64_t InRange(const Statement& row, int c, std::int64_t low, std::int64_t high, const std::string& place,
                     const char* what) {
  const std::int64_t x = row.Int(c);
  if (x < low || x > high) {
    throw BadDatabase(place + " holds " + std::to_string(x) + ", not " + what + " (" + std::to_string(low) + " to " +
                      std::to_string(high) + ")");
  }
  return x;
}

// The sweep's description, every value checked. Throws BadDatabase.
SweepIdentity ReadCheckedIdentity(sqlite3* db, const std::string& path) {
  Statement rows(db, "SELECT count(*) FROM sweep", path);
  const std::int64_t n = rows.Step() ? rows.Int(0) : 0;
  if (n != 1) {
    throw BadDatabase(path + ": table sweep holds " + std::to_string(n) + " rows, not the one that describes the sweep");
  }
  constexpr std::int64_t kMaxPoints = static_cast<std::int64_t>(kMaxStoredPoints);
  const std::vector<DescriptionColumn> sweepColumns = {
      {"program_version", Holds::kText, false, 200},  {"design", Holds::kText, false, 4000},
      {"sample", Holds::kText, true, 200},            {"seed", Holds::kInteger, true, 0},
      {"base_file", Holds::kBytes, false, kMaxStoredBaseFileBytes},
      {"points_file", Holds::kBytes, true, kMaxStoredPointsFileBytes},
      {"point_count", Holds::kInteger, false, 0},     {"shard_index", Holds::kInteger, false, 0},
      {"shard_count", Holds::kInteger, false, 0},     {"protocol", Holds::kText, true, kMaxStoredProtocolBytes}};
  const std::string where = path + ": table sweep";
  {
    Statement check(db, "SELECT " + TypeAndLength(sweepColumns) + " FROM sweep", path);
    check.Step();
    CheckDescription(check, sweepColumns, where);
  }
  SweepIdentity id;
  Statement sweep(db,
                  "SELECT program_version, design, sample, seed, base_file, points_file, point_count, shard_index, "
                  "shard_count, protocol FROM sweep",
                  path);
  sweep.Step();
  id.protocol = sweep.OptionalText(9);
  id.programVersion = sweep.Text(0);
  id.design.design = sweep.Text(1);
  id.design.sample = sweep.OptionalText(2);
  if (!sweep.IsNull(3)) id.design.seed = static_cast<std::uint64_t>(sweep.Int(3));
  id.baseFile = sweep.Text(4);
  id.design.pointsFile = sweep.OptionalText(5);
  const std::int64_t points = InRange(sweep, 6, 1, kMaxPoints, where + ", column point_count", "a point count");
  const std::int64_t shards = InRange(sweep, 8, 1, kMaxPoints, where + ", column shard_count", "a shard count");
  const std::int64_t shard = InRange(sweep, 7, 0, shards - 1, where + ", column shard_index", "a shard of the count");
  id.design.pointCount = static_cast<std::uint64_t>(points);
  id.shard = {static_cast<std::uint64_t>(shard), static_cast<std::uint64_t>(shards)};

  const std::vector<DescriptionColumn> variedColumns = {{"position", Holds::kInteger, false, 0},
                                                        {"parameter", Holds::kText, false, 64},
                                                        {"kind", Holds::kText, false, 64},
                                                        {"specification", Holds::kText, false, 1 << 17},
                                                        {"value_count", Holds::kInteger, true, 0}};
  Statement count(db, "SELECT count(*) FROM varied", path);
  const std::int64_t variedRows = count.Step() ? count.Int(0) : 0;
  if (variedRows > static_cast<std::int64_t>(kParameterCount)) {
    throw BadDatabase(path + ": table varied holds " + std::to_string(variedRows) + " rows, more than the " +
                      std::to_string(kParameterCount) + " parameters");
  }
  Statement check(db, "SELECT " + TypeAndLength(variedColumns) + " FROM varied ORDER BY position", path);
  Statement varied(db, "SELECT position, parameter, kind, specification, value_count FROM varied ORDER BY position", path);
  bool seen[kParameterCount] = {};
  for (std::int64_t row = 0; check.Step() && varied.Step(); ++row) {
    const std::string place = path + ": table varied, row " + std::to_string(row);
    CheckDescription(check, variedColumns, place);
    InRange(varied, 0, row, row, place + ", column position", "the row's place");
    VariedParameter v;
    const std::string name = varied.Text(1);
    const std::optional<std::size_t> index = ParameterIndex(name);
    if (!index) throw BadDatabase(place + ", column parameter holds " + QuotedToken(name) + ", which names no parameter");
    if (seen[*index]) throw BadDatabase(place + ", column parameter: " + name + " is varied twice");
    seen[*index] = true;
    v.parameter = *index;
    v.kind = varied.Text(2);
    v.specification = varied.Text(3);
    if (!varied.IsNull(4)) {
      v.valueCount = static_cast<std::uint64_t>(InRange(varied, 4, 1, points, place + ", column value_count", "a value count"));
    }
    id.design.varied.push_back(std::move(v));
  }
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (!error && bytes > MaxDatabaseBytes(id.design.pointCount)) {
    throw BadDatabase(path + ": " + std::to_string(bytes) + " bytes, more than a sweep database of " +
                      std::to_string(points) + " points takes");
  }
  return id;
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
void CheckAscending(std::int64_t point, std::optional<std::int64_t>& previous, const std::string& path) {
  if (previous && point <= *previous) {
    throw BadDatabase(path + ": table points is damaged: point " + std::to_string(point) + " comes after point " +
                      std::to_string(*previous) + " (PRAGMA integrity_check tells more)");
  }
  previous = point;
}

// Refuses a value of the column `c` of a row of point `point` that is not
// a number (or NULL, where `nullable`).
void CheckNumber(const Statement& row, int c, bool nullable, std::int64_t point, const std::string& path) {
  const int type = row.Type(c);
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER || (nullable && type == SQLITE_NULL)) return;
  throw BadDatabase(path + ": point " + std::to_string(point) + ", column " + row.ColumnName(c) + " holds " +
                    TypeName(type) + ", not a number");
}

}  // namespace

// Writes points into the point tables of one connection with prepared
// statements: a point's row, its time course, its fluxes.
class PointWriter {
 public:
  PointWriter(sqlite3* db, const std::string& path)
      : db_(db),
        path_(path),
        point_(db, "INSERT INTO points VALUES " + Placeholders(1 + kParameterCount + kResultColumnCount), path),
        records_(db, "INSERT INTO time_courses VALUES " + Placeholders(1 + kMaxRecords * kRecordValueCount), path),
        flux_(db, "INSERT INTO fluxes VALUES " + Placeholders(1 + FluxCells().size()), path) {}

  void Write(const PointRun& point) {
    Statement& p = point_;
    const auto number = static_cast<std::int64_t>(point.point);
    int c = 1;
    p.Bind(c++, number);
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      if (i == kHpIndex) {
        p.Bind(c++, static_cast<std::int64_t>(point.values[i]));
      } else {
        p.Bind(c++, point.values[i]);
      }
    }
    const PointResult& res = point.result;
    const bool fault = res.outcome == Outcome::kFault;
    p.Bind(c++, std::string(OutcomeName(res.outcome)));
    if (fault) p.Bind(c++, static_cast<std::int64_t>(res.faultCode)); else p.BindNull(c++);
    p.Bind(c++, static_cast<std::int64_t>(res.records));
    p.Bind(c++, res.t);
    // No final state for a fault, nor before the first record.
    const bool state = !fault && res.records > 0;
    for (double x : {res.U, res.na, res.k, res.l, res.cl, res.VA, res.z}) {
      if (state) p.Bind(c++, x); else p.BindNull(c++);
    }
    p.Bind(c++, fault ? std::nullopt : res.tLow);
    p.Bind(c++, fault ? std::nullopt : res.osor);
    p.Run();
    const std::size_t n = point.records.size();
    if (n > 0) {
      Statement& r = records_;
      r.Bind(1, number);
      int rc = 2;
      for (std::size_t k = 0; k < kMaxRecords; ++k) {
        if (k >= n) {
          for (std::size_t v = 0; v < kRecordValueCount; ++v) r.BindNull(rc++);
          continue;
        }
        const StoredRecord& rec = point.records[k];
        for (double x : {rec.t, rec.U, rec.na, rec.k, rec.l, rec.cl, rec.VA, rec.z, rec.prna, rec.prk, rec.prl, rec.prcl}) {
          r.Bind(rc++, x);
        }
      }
      r.Run();
    }
    if (point.hasFluxes) {
      flux_.Bind(1, number);
      int fc = 2;
      for (const FluxCell& cell : FluxCells()) flux_.Bind(fc++, point.fluxes[cell.table][cell.ion][cell.pathway]);
      flux_.Run();
    }
  }

 private:
  sqlite3* db_;
  std::string path_;
  Statement point_, records_, flux_;
};

namespace {

std::string Shortened(const std::string& text) {
  return text.size() <= 60 ? text : text.substr(0, 57) + "...";
}

std::string Describe(const VariedParameter& v) {
  return std::string(kParameters[v.parameter].name) + " " + v.kind + " " + v.specification;
}

}  // namespace

const std::vector<std::string>& ResultColumnNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (std::string_view column : kResultColumns) list.emplace_back(column.substr(0, column.find(' ')));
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

std::vector<std::string> Differences(const SweepIdentity& stored, const SweepIdentity& given, bool compareShard) {
  std::vector<std::string> lines;
  if (stored.programVersion != given.programVersion) {
    lines.push_back("the program version differs: the database was written by " + stored.programVersion + ", this is " +
                    given.programVersion);
  }
  if (stored.baseFile != given.baseFile) lines.push_back("the base file differs from the one the sweep started from");
  if (stored.protocol != given.protocol) {
    lines.push_back(!stored.protocol ? "the sweep ran no protocol, one is given"
                    : !given.protocol ? "the sweep ran a protocol (give it with --protocol)"
                                      : "the protocol differs from the one the sweep started with");
  }
  const DesignIdentity& a = stored.design;
  const DesignIdentity& b = given.design;
  if (a.design != b.design) lines.push_back("the design differs: stored '" + a.design + "', given '" + b.design + "'");
  if (a.seed != b.seed) {
    lines.push_back("the seed differs: stored " + (a.seed ? std::to_string(*a.seed) : "none") + ", given " +
                    (b.seed ? std::to_string(*b.seed) : "none"));
  }
  if (a.pointsFile != b.pointsFile) lines.push_back("the points file differs from the one the sweep started from");
  bool variedDiffers = a.varied.size() != b.varied.size();
  for (std::size_t i = 0; !variedDiffers && i < a.varied.size(); ++i) {
    variedDiffers = a.varied[i].parameter != b.varied[i].parameter || a.varied[i].kind != b.varied[i].kind ||
                    a.varied[i].specification != b.varied[i].specification;
  }
  if (variedDiffers) {
    auto list = [](const DesignIdentity& d) {
      std::string text;
      for (const VariedParameter& v : d.varied) text += (text.empty() ? "" : ", ") + Describe(v);
      return text.empty() ? std::string("nothing") : text;
    };
    lines.push_back("the varied parameters differ: stored " + Shortened(list(a)) + "; given " + Shortened(list(b)));
  }
  if (lines.empty() && a.pointCount != b.pointCount) {
    lines.push_back("the number of points differs: stored " + std::to_string(a.pointCount) + ", given " +
                    std::to_string(b.pointCount));
  }
  if (compareShard && (stored.shard.index != given.shard.index || stored.shard.count != given.shard.count)) {
    lines.push_back("the shard differs: stored " + std::to_string(stored.shard.index) + "/" +
                    std::to_string(stored.shard.count) + ", given " + std::to_string(given.shard.index) + "/" +
                    std::to_string(given.shard.count));
  }
  return lines;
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

bool HoldsNoSweep(const std::filesystem::path& dir, const std::string& databaseName) {
  const std::string partial = PartialDatabasePath(databaseName);
  std::error_code error;
  for (std::filesystem::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name != partial && name != partial + "-journal") return false;
  }
  return !error;
}

SweepStore SweepStore::Create(const std::string& path, const SweepIdentity& identity, const std::string& commandLine,
                              const Settings& settings) {
  // The database is made whole under another name and renamed into place,
  // so that a sweep killed while making it leaves no database that is not
  // one (only the partial file, which the next attempt replaces).
  const std::string partial = PartialDatabasePath(path);
  for (const std::string& stale : {partial, partial + "-journal"}) {
    if (std::remove(stale.c_str()) != 0 && errno != ENOENT) throw StoreError("cannot remove " + FileError(stale, errno));
  }
  {
    SweepStore store(OpenDatabase(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), partial);
    store.Describe(identity, settings);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) throw StoreError("cannot rename " + partial + " to " + FileError(path, errno));
  return OpenForResume(path, commandLine);
}

void SweepStore::Describe(const SweepIdentity& identity, const Settings& settings) {
  const std::string& path = path_;
  PrepareForWriting(db_, path);
  Execute(db_, "BEGIN", path);
  Execute(db_, Schema(), path);
  Statement sweep(db_,
                  "INSERT INTO sweep (program_version, design, sample, seed, base_file, points_file, point_count, "
                  "shard_index, shard_count, protocol) VALUES " + Placeholders(10), path);
  const DesignIdentity& d = identity.design;
  sweep.Bind(1, identity.programVersion);
  sweep.Bind(2, d.design);
  sweep.Bind(3, d.sample);
  if (d.seed) sweep.Bind(4, static_cast<std::int64_t>(*d.seed)); else sweep.BindNull(4);
  sweep.BindBlob(5, identity.baseFile);
  if (d.pointsFile) sweep.BindBlob(6, *d.pointsFile); else sweep.BindNull(6);
  sweep.Bind(7, static_cast<std::int64_t>(d.pointCount));
  sweep.Bind(8, static_cast<std::int64_t>(identity.shard.index));
  sweep.Bind(9, static_cast<std::int64_t>(identity.shard.count));
  if (identity.protocol) sweep.Bind(10, *identity.protocol); else sweep.BindNull(10);
  sweep.Run();
  Statement varied(db_, "INSERT INTO varied VALUES " + Placeholders(5), path);
  for (std::size_t i = 0; i < d.varied.size(); ++i) {
    const VariedParameter& v = d.varied[i];
    varied.Bind(1, static_cast<std::int64_t>(i));
    varied.Bind(2, std::string(kParameters[v.parameter].name));
    varied.Bind(3, v.kind);
    varied.Bind(4, v.specification);
    if (v.valueCount) varied.Bind(5, static_cast<std::int64_t>(*v.valueCount)); else varied.BindNull(5);
    varied.Run();
  }
  Statement setting(db_, "INSERT INTO settings VALUES (?, ?)", path);
  for (const auto& [name, value] : settings) {
    setting.Bind(1, name);
    setting.Bind(2, value);
    setting.Run();
  }
  Execute(db_, "COMMIT", path);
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

void SweepStore::CheckWhole(const std::string& path) {
  const SweepStore store = Open(path, SQLITE_OPEN_READONLY);
  store.ForEachPointResult([](const PointRun&) {});
}

std::string BusyMessage(const std::filesystem::path& dir) { return "another sweep is writing into " + dir.string(); }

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
  Execute(db_, "BEGIN", path_);
  try {
    for (const PointRun& point : points) statements_->writer.Write(point);
    RecordCommitted(points.size());
    Execute(db_, "COMMIT", path_);
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  committed_ += points.size();
}

std::unique_ptr<StagingBuffer> SweepStore::NewStagingBuffer() {
  return std::unique_ptr<StagingBuffer>(new StagingBuffer(path_));
}

std::uint64_t SweepStore::CommitStaged(const std::vector<StagingBuffer*>& buffers) {
  if (buffers.size() > kMaxStagingBuffers) throw std::logic_error("too many staging buffers for one commit");
  // A buffer is attached to this connection only while its rows move:
  // SQLite attaches at most 10 databases to one connection, and a sweep
  // has more buffers than that in use.
  struct Attached {
    sqlite3* db;
    std::size_t count = 0;
    ~Attached() {
      for (; count > 0; --count) {
        sqlite3_exec(db, ("DETACH DATABASE stage" + std::to_string(count - 1)).c_str(), nullptr, nullptr, nullptr);
      }
    }
  } attached{db_};
  for (StagingBuffer* buffer : buffers) {
    Statement attach(db_, "ATTACH DATABASE ? AS stage" + std::to_string(attached.count), path_);
    attach.Bind(1, buffer->uri_);
    attach.Run();
    ++attached.count;
  }
  std::uint64_t points = 0;
  Execute(db_, "BEGIN", path_);
  try {
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      if (buffers[i]->size() == 0) continue;
      CopyPointRows(db_, "stage" + std::to_string(i), path_);
      points += buffers[i]->size();
    }
    RecordCommitted(points);
    Execute(db_, "COMMIT", path_);
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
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
  Execute(db_, PointTables(), path_);
  writer_ = std::make_unique<PointWriter>(db_, path_);
}

StagingBuffer::~StagingBuffer() {
  writer_.reset();
  sqlite3_close(db_);
}

void StagingBuffer::Add(const std::vector<PointRun>& points) {
  if (points.empty()) return;
  Execute(db_, "BEGIN", path_);
  try {
    if (stale_) {
      for (const char* table : kPointTableNames) Execute(db_, std::string("DELETE FROM ") + table, path_);
      stale_ = false;
    }
    for (const PointRun& point : points) writer_->Write(point);
    Execute(db_, "COMMIT", path_);
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  size_ += points.size();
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

namespace {

constexpr const char* kPointSelect = "SELECT * FROM points";

// A row of the points table, every value checked (CheckPointNumber,
// CheckNumber, the outcome's name, the fault code and the record count).
PointRun PointFromRow(const Statement& row, const SweepIdentity& id, const std::string& path) {
  PointRun p;
  const std::int64_t number = row.Int(0);
  CheckPointNumber(number, id, path);
  p.point = static_cast<std::uint64_t>(number);
  auto refuse = [&](int c, const std::string& what) {
    return BadDatabase(path + ": point " + std::to_string(number) + ", column " + row.ColumnName(c) + " " + what);
  };
  int c = 1;
  for (std::size_t i = 0; i < kParameterCount; ++i, ++c) {
    if (i == kHpIndex && row.Type(c) != SQLITE_INTEGER) throw refuse(c, std::string("holds ") + TypeName(row.Type(c)) + ", not an integer");
    CheckNumber(row, c, false, number, path);
    p.values[i] = row.Double(c);
  }
  PointResult& r = p.result;
  if (row.Type(c) != SQLITE_TEXT) throw refuse(c, std::string("holds ") + TypeName(row.Type(c)) + ", not an outcome");
  const std::string outcome = row.Text(c);
  if (outcome == OutcomeName(Outcome::kComplete)) {
    r.outcome = Outcome::kComplete;
  } else if (outcome == OutcomeName(Outcome::kSteady)) {
    r.outcome = Outcome::kSteady;
  } else if (outcome == OutcomeName(Outcome::kRangeLimit)) {
    r.outcome = Outcome::kRangeLimit;
  } else if (outcome == OutcomeName(Outcome::kFault)) {
    r.outcome = Outcome::kFault;
  } else {
    throw refuse(c, "holds " + QuotedToken(outcome) + ", which is no outcome");
  }
  ++c;
  const bool fault = r.outcome == Outcome::kFault;
  if (fault ? row.Type(c) != SQLITE_INTEGER : !row.IsNull(c)) {
    throw refuse(c, std::string("holds ") + TypeName(row.Type(c)) + (fault ? " for a fault, not its code" : " for an outcome that is no fault"));
  }
  r.faultCode = fault ? static_cast<int>(InRange(row, c, 1, 999, path + ": point " + std::to_string(number) + ", column fault_code", "a fault code")) : 0;
  ++c;
  if (row.Type(c) != SQLITE_INTEGER) throw refuse(c, std::string("holds ") + TypeName(row.Type(c)) + ", not an integer");
  r.records = static_cast<int>(InRange(row, c, 0, static_cast<std::int64_t>(kMaxRecords),
                                       path + ": point " + std::to_string(number) + ", column records", "a record count"));
  ++c;
  CheckNumber(row, c, false, number, path);
  r.t = row.Double(c++);
  for (double* x : {&r.U, &r.na, &r.k, &r.l, &r.cl, &r.VA, &r.z}) {
    CheckNumber(row, c, true, number, path);
    *x = row.Double(c++);
  }
  CheckNumber(row, c, true, number, path);
  r.tLow = row.OptionalDouble(c++);
  CheckNumber(row, c, true, number, path);
  r.osor = row.OptionalDouble(c++);
  return p;
}

}  // namespace

std::optional<PointRun> SweepStore::ReadPoint(std::uint64_t point) const {
  Statement select(db_, std::string(kPointSelect) + " WHERE point = ?", path_);
  select.Bind(1, static_cast<std::int64_t>(point));
  if (!select.Step()) return std::nullopt;
  PointRun p = PointFromRow(select, identity_, path_);
  Statement records(db_, "SELECT * FROM time_courses WHERE point = ?", path_);
  records.Bind(1, static_cast<std::int64_t>(point));
  if (records.Step()) {
    for (std::size_t k = 0; k < kMaxRecords; ++k) {
      const int first = static_cast<int>(1 + k * kRecordValueCount);
      if (records.IsNull(first)) break;
      StoredRecord rec{};
      double* fields[] = {&rec.t, &rec.U, &rec.na, &rec.k, &rec.l, &rec.cl, &rec.VA, &rec.z, &rec.prna, &rec.prk, &rec.prl, &rec.prcl};
      for (int c = 0; c < static_cast<int>(kRecordValueCount); ++c) {
        CheckNumber(records, first + c, false, static_cast<std::int64_t>(point), path_);
        *fields[c] = records.Double(first + c);
      }
      p.records.push_back(rec);
    }
  }
  Statement fluxes(db_, "SELECT * FROM fluxes WHERE point = ?", path_);
  fluxes.Bind(1, static_cast<std::int64_t>(point));
  if (fluxes.Step()) {
    p.hasFluxes = true;
    int c = 1;
    for (const FluxCell& cell : FluxCells()) {
      CheckNumber(fluxes, c, false, static_cast<std::int64_t>(point), path_);
      p.fluxes[cell.table][cell.ion][cell.pathway] = fluxes.Double(c++);
    }
  }
  return p;
}

void SweepStore::ForEachPointResult(const std::function<void(const PointRun&)>& visit) const {
  Statement select(db_, std::string(kPointSelect) + " ORDER BY point", path_);
  std::optional<std::int64_t> previous;
  while (select.Step()) {
    CheckAscending(select.Int(0), previous, path_);
    visit(PointFromRow(select, identity_, path_));
  }
}

void SweepStore::CopyPointsFrom(const std::string& otherPath) {
  Statement attach(db_, "ATTACH DATABASE ? AS other", path_);
  attach.Bind(1, otherPath);
  attach.Run();
  try {
    Execute(db_, "BEGIN", path_);
    Statement both(db_, "SELECT point FROM other.points WHERE point IN (SELECT point FROM main.points) ORDER BY point LIMIT 1",
                   path_);
    if (both.Step()) {
      throw StoreError(otherPath + ": point " + std::to_string(both.Int(0)) + " is also in another of the databases");
    }
    Statement count(db_, "SELECT count(*) FROM other.points", path_);
    const std::uint64_t copied = count.Step() ? static_cast<std::uint64_t>(count.Int(0)) : 0;
    CopyPointRows(db_, "other", path_);
    RecordCommitted(copied);
    Execute(db_, "COMMIT", path_);
    committed_ += copied;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "DETACH DATABASE other", nullptr, nullptr, nullptr);
    throw;
  }
  Execute(db_, "DETACH DATABASE other", path_);
}

}  // namespace cell::sweep
