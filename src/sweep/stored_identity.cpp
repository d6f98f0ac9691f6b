/*
 * Defines, writes and checks the two tables that describe a sweep. Two column lists drive the
 * CREATE TABLE text, the names in the INSERT and SELECT statements and the type and length checks,
 * while the binds and reads use fixed positions in the same order. Reading goes in stages: row
 * counts first, then types and lengths through a query that returns no values, and only then the
 * values and their ranges. The first breach throws BadDatabase, so a returned identity has passed
 * each stage.
 */
#include "sweep/stored_identity.h"

#include <sqlite3.h>

#include <filesystem>

#include "base/quoted_token.h"
#include "sweep/parameters.h"
#include "sweep/store.h"

namespace cell::sweep {

namespace {

// What a column of the description may hold.
enum class Holds { kText, kBytes, kInteger };
// One entry fixes a column's SQL declaration as well as what CheckDescription accepts. For an
// integer column maxBytes is not consulted, hence the 0 in the lists; a key column gets PRIMARY
// KEY in place of NOT NULL.
struct DescriptionColumn {
  const char* name;
  Holds holds;
  bool nullable;
  std::uint64_t maxBytes;  // for text and bytes
  bool key = false;        // the table's INTEGER PRIMARY KEY
};

// The columns of table sweep, in order.
const std::vector<DescriptionColumn>& SweepColumns() {
  // WriteIdentity binds these by position counted from 1 and ReadCheckedIdentity reads them
  // counted from 0, so seed is bind 4 and column 3. Moving or inserting an entry means changing
  // both, and it changes the table's layout too.
  static const std::vector<DescriptionColumn> columns = {
      {"program_version", Holds::kText, false, 200},  {"design", Holds::kText, false, 4000},
      {"sample", Holds::kText, true, 200},            {"seed", Holds::kInteger, true, 0},
      {"base_file", Holds::kBytes, false, kMaxStoredBaseFileBytes},
      {"points_file", Holds::kBytes, true, kMaxStoredPointsFileBytes},
      {"point_count", Holds::kInteger, false, 0},     {"shard_index", Holds::kInteger, false, 0},
      {"shard_count", Holds::kInteger, false, 0},     {"protocol", Holds::kText, true, kMaxStoredProtocolBytes}};
  return columns;
}

// The columns of table varied, in order.
const std::vector<DescriptionColumn>& VariedColumns() {
  static const std::vector<DescriptionColumn> columns = {{"position", Holds::kInteger, false, 0, true},
                                                         {"parameter", Holds::kText, false, 64},
                                                         {"kind", Holds::kText, false, 64},
                                                         {"specification", Holds::kText, false, 1 << 17},
                                                         {"value_count", Holds::kInteger, true, 0}};
  return columns;
}

// Turns a list into one CREATE TABLE statement, a column per line: seed comes out as "seed
// INTEGER", design as "design TEXT NOT NULL" and position as "position INTEGER PRIMARY KEY".
std::string TableSql(const char* table, const std::vector<DescriptionColumn>& columns) {
  std::string sql = std::string("CREATE TABLE ") + table + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const DescriptionColumn& c = columns[i];
    sql += std::string(i == 0 ? "\n  " : ",\n  ") + c.name;
    sql += c.holds == Holds::kInteger ? " INTEGER" : c.holds == Holds::kText ? " TEXT" : " BLOB";
    if (c.key) sql += " PRIMARY KEY";
    else if (!c.nullable) sql += " NOT NULL";
  }
  return sql + "\n);\n";
}

std::string NameList(const std::vector<DescriptionColumn>& columns) {
  std::string sql;
  for (const DescriptionColumn& c : columns) sql += std::string(sql.empty() ? "" : ", ") + c.name;
  return sql;
}

// "typeof(c), length(CAST(c AS BLOB))" for each column in turn.
std::string TypeAndLength(const std::vector<DescriptionColumn>& columns) {
  std::string sql;
  for (const DescriptionColumn& c : columns) {
    // The cast makes length count bytes; on a text value SQLite would count characters, and only
    // up to the first NUL, so a value longer than maxBytes could pass.
    sql += std::string(sql.empty() ? "" : ", ") + "typeof(" + c.name + "), length(CAST(" + c.name + " AS BLOB))";
  }
  return sql;
}

// Checks the columns of the row `row`, selected by TypeAndLength(columns),
// before any value is read.
void CheckDescription(const Statement& row, const std::vector<DescriptionColumn>& columns, const std::string& where) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const DescriptionColumn& column = columns[i];
    // Each column gave two results, so entry i has its type at 2i and its length at 2i + 1: for
    // base_file, entry 4, they are 8 and 9.
    const int c = static_cast<int>(2 * i);
    const std::string type = row.Text(c);
    const std::string place = where + ", column " + column.name;
    if (type == "null") {
      if (!column.nullable) throw BadDatabase(place + " is NULL");
      continue;
    }
    // A declared column type does not bind SQLite to it, so the type of the stored value is what
    // counts. A bytes column takes text as well.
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

// Returns the integer in column c when it lies between low and high, both included. Its type must
// have been checked before.
std::int64_t InRange(const Statement& row, int c, std::int64_t low, std::int64_t high, const std::string& place,
                     const char* what) {
  const std::int64_t x = row.Int(c);
  if (x < low || x > high) {
    throw BadDatabase(place + " holds " + std::to_string(x) + ", not " + what + " (" + std::to_string(low) + " to " +
                      std::to_string(high) + ")");
  }
  return x;
}

// The largest file a database of `points` points may be: a point takes
// some 2.3 kB, and the stored base and points files at most their bounds.
std::uint64_t MaxDatabaseBytes(std::uint64_t points) {
  // 512 MiB, plus the bound of the points file, plus 64 KiB a point, so 1,000 points add
  // 65,536,000 bytes. This is a ceiling far above the usual size, not an estimate of it.
  return (std::uint64_t{1} << 29) + kMaxStoredPointsFileBytes + points * (std::uint64_t{1} << 16);
}

}  // namespace

std::string IdentityTablesSchema() { return TableSql("sweep", SweepColumns()) + TableSql("varied", VariedColumns()); }

std::vector<std::string> IdentityColumns(const std::string& table) {
  std::vector<std::string> names;
  if (table == "sweep" || table == "varied") {
    for (const DescriptionColumn& c : table == "sweep" ? SweepColumns() : VariedColumns()) names.emplace_back(c.name);
  }
  return names;
}

// Writes the single sweep row, then one row per varied parameter with its index in d.varied as
// position, the unbroken numbering from 0 that ReadCheckedIdentity demands.
void WriteIdentity(sqlite3* db, const SweepIdentity& identity, const std::string& path) {
  Statement sweep(db, "INSERT INTO sweep (" + NameList(SweepColumns()) + ") VALUES " + Placeholders(SweepColumns().size()),
                  path);
  const DesignIdentity& d = identity.design;
  sweep.Bind(1, identity.programVersion);
  sweep.Bind(2, d.design);
  sweep.Bind(3, d.sample);
  // The cast to a signed integer keeps all 64 bits: a seed of 2^64 - 1 is stored as -1, and the
  // cast back on reading restores it. A negative stored seed is therefore valid, and reading puts
  // no range on it.
  if (d.seed) sweep.Bind(4, static_cast<std::int64_t>(*d.seed)); else sweep.BindNull(4);
  sweep.BindBlob(5, identity.baseFile);
  if (d.pointsFile) sweep.BindBlob(6, *d.pointsFile); else sweep.BindNull(6);
  sweep.Bind(7, static_cast<std::int64_t>(d.pointCount));
  sweep.Bind(8, static_cast<std::int64_t>(identity.shard.index));
  sweep.Bind(9, static_cast<std::int64_t>(identity.shard.count));
  sweep.Bind(10, identity.protocol);
  sweep.Run();
  Statement varied(db, "INSERT INTO varied (" + NameList(VariedColumns()) + ") VALUES " + Placeholders(VariedColumns().size()),
                   path);
  for (std::size_t i = 0; i < d.varied.size(); ++i) {
    const VariedParameter& v = d.varied[i];
    varied.Bind(1, static_cast<std::int64_t>(i));
    // The name is stored rather than the index, and ParameterIndex turns it back on reading, so a
    // database does not depend on the order of kParameters.
    varied.Bind(2, std::string(kParameters[v.parameter].name));
    varied.Bind(3, v.kind);
    varied.Bind(4, v.specification);
    if (v.valueCount) varied.Bind(5, static_cast<std::int64_t>(*v.valueCount)); else varied.BindNull(5);
    varied.Run();
  }
}

SweepIdentity ReadCheckedIdentity(sqlite3* db, const std::string& path) {
  // The statements on this table below step once and would take whichever row came first, so
  // exactly one row is demanded here.
  Statement rows(db, "SELECT count(*) FROM sweep", path);
  const std::int64_t n = rows.Step() ? rows.Int(0) : 0;
  if (n != 1) {
    throw BadDatabase(path + ": table sweep holds " + std::to_string(n) + " rows, not the one that describes the sweep");
  }
  constexpr std::int64_t kMaxPoints = static_cast<std::int64_t>(kMaxStoredPoints);
  const std::string where = path + ": table sweep";
  {
    Statement check(db, "SELECT " + TypeAndLength(SweepColumns()) + " FROM sweep", path);
    check.Step();
    CheckDescription(check, SweepColumns(), where);
  }
  SweepIdentity id;
  Statement sweep(db, "SELECT " + NameList(SweepColumns()) + " FROM sweep", path);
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
  // shard_count has to be read first, as it bounds the index: with 4 shards the index may be 0 to
  // 3.
  const std::int64_t shard = InRange(sweep, 7, 0, shards - 1, where + ", column shard_index", "a shard of the count");
  id.design.pointCount = static_cast<std::uint64_t>(points);
  id.shard = {static_cast<std::uint64_t>(shard), static_cast<std::uint64_t>(shards)};

  Statement count(db, "SELECT count(*) FROM varied", path);
  const std::int64_t variedRows = count.Step() ? count.Int(0) : 0;
  // Each parameter may be varied only once, so a larger count is refused before any row is read.
  if (variedRows > static_cast<std::int64_t>(kParameterCount)) {
    throw BadDatabase(path + ": table varied holds " + std::to_string(variedRows) + " rows, more than the " +
                      std::to_string(kParameterCount) + " parameters");
  }
  Statement check(db, "SELECT " + TypeAndLength(VariedColumns()) + " FROM varied ORDER BY position", path);
  Statement varied(db, "SELECT " + NameList(VariedColumns()) + " FROM varied ORDER BY position", path);
  bool seen[kParameterCount] = {};
  // Both statements order by position and step together, so check holds the types and lengths of
  // the very row that varied is on.
  for (std::int64_t row = 0; check.Step() && varied.Step(); ++row) {
    const std::string place = path + ": table varied, row " + std::to_string(row);
    CheckDescription(check, VariedColumns(), place);
    // Low and high are both the row number: the third row must hold position 2, so a gap or a
    // negative start throws.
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
  // The size comes last because its limit depends on the point count checked above.
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  if (!error && bytes > MaxDatabaseBytes(id.design.pointCount)) {
    throw BadDatabase(path + ": " + std::to_string(bytes) + " bytes, more than a sweep database of " +
                      std::to_string(points) + " points takes");
  }
  return id;
}

}  // namespace cell::sweep
