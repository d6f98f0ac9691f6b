/*
 * Runs one SQL statement on a sweep database and returns its rows as text, so that tests can
 * compare whole databases as strings. Each call of Query opens its own connection and closes it
 * before returning or throwing a failed open or prepare; DumpDatabase calls it once per table and
 * joins the fields with bars under the statement that gave them.
 */
#include "sweep/sweep_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

namespace sweeptest {

std::vector<std::vector<std::string>> Query(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database; write access
  // lets tests also pass an UPDATE or DROP.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // Copied before the close, which frees the handle that owns the message.
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(path.string() + ": " + why);
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string why = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(sql + ": " + why);
  }
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL: row.emplace_back("NULL"); break;
        case SQLITE_INTEGER: row.push_back(std::to_string(sqlite3_column_int64(stmt, c))); break;
        case SQLITE_FLOAT: {
          char text[64];
          std::snprintf(text, sizeof text, "%a", sqlite3_column_double(stmt, c));
          row.emplace_back(text);
          break;
        }
        default: {
          const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, c));
          // SQLite gives a null pointer for a zero-length blob, and std::string must not be built
          // from null.
          row.emplace_back(bytes == nullptr ? "" : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

std::string DumpDatabase(const std::filesystem::path& path) {
  std::string text;
  // The explicit order keeps dumps equal when threads or shards stored the points in another
  // sequence.
  for (const char* sql : {"SELECT * FROM sweep", "SELECT * FROM varied ORDER BY position",
                          "SELECT * FROM points ORDER BY point", "SELECT * FROM records ORDER BY point, record",
                          "SELECT * FROM fluxes ORDER BY point", "SELECT * FROM steady_states ORDER BY point"}) {
    text += std::string(sql) + "\n";
    for (const auto& row : Query(path, sql)) {
      for (const std::string& field : row) text += field + "|";
      text += "\n";
    }
  }
  return text;
}

}  // namespace sweeptest
