/*
 * Loads the stored points of a sweep through SQLite and passes them on as rows of text, header
 * first, so that ParseSweepTable applies the same column rules to a database as to a CSV summary.
 * ReadSweepDatabase runs two queries in a fixed order: the names found by the first become columns
 * of the second. Failures to open, prepare or step end in an error text instead of a summary.
 */
#include "plot/sweep_database.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>

#include "base/shortest_text.h"

namespace cell::plot {

namespace {

// sqlite3_close refuses while statements are still open, so a Database must be declared before its
// Statements: locals are destroyed in reverse order, which finalizes them first.
struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

std::string Field(sqlite3_stmt* stmt, int c) {
  switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL: return "";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT: return ShortestText(sqlite3_column_double(stmt, c));
    default: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
      // The length is asked for after sqlite3_column_text, since that call may convert the value
      // and change its byte count.
      return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
    }
  }
}

// A double-quoted SQL name.
std::string Name(const std::string& name) {
  std::string quoted = "\"";
  // An inner quote is doubled: a"b becomes "a""b". Names need this because SQL cannot bind an
  // identifier as a parameter.
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

bool IsSqliteFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  // Both strings are given the length 16 because the last byte compared is a zero. A missing or
  // shorter file fails the count.
  return in.gcount() == 16 && std::string(magic, 16) == std::string("SQLite format 3\0", 16);
}

SweepReadResult ReadSweepDatabase(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Ownership is taken before rc is checked, since a failed open usually still hands back a handle
  // that must be closed.
  Database db(raw);
  if (rc != SQLITE_OK) return {std::nullopt, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
  auto prepare = [&](const std::string& sql, Statement& stmt) {
    sqlite3_stmt* s = nullptr;
    const bool ok = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK;
    stmt.reset(s);
    return ok;
  };

  Statement varied;
  if (!prepare("SELECT parameter FROM varied ORDER BY position", varied)) {
    return {std::nullopt, std::string("not a sweep database: ") + sqlite3_errmsg(db.get())};
  }
  std::string columns = "point";
  while (sqlite3_step(varied.get()) == SQLITE_ROW) columns += ", " + Name(Field(varied.get(), 0));
  Statement points;
  if (!prepare("SELECT " + columns + ", outcome, fault_code, records, time, potential_mv, sodium, potassium, "
               "lithium, chloride, volume_per_anion_x1000, anion_charge, low_sodium_time, osor "
               "FROM points ORDER BY point",
               points)) {
    return {std::nullopt, std::string("not a sweep database: ") + sqlite3_errmsg(db.get())};
  }
  std::vector<std::vector<std::string>> rows;
  const int count = sqlite3_column_count(points.get());
  std::vector<std::string> header;
  for (int c = 0; c < count; ++c) header.emplace_back(sqlite3_column_name(points.get(), c));
  rows.push_back(std::move(header));
  int step;
  while ((step = sqlite3_step(points.get())) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < count; ++c) row.push_back(Field(points.get(), c));
    rows.push_back(std::move(row));
  }
  // Only SQLITE_DONE means that the rows ran out; after any other code the rows read so far are
  // dropped.
  if (step != SQLITE_DONE) return {std::nullopt, sqlite3_errmsg(db.get())};
  return ParseSweepTable(rows);
}

}  // namespace cell::plot
