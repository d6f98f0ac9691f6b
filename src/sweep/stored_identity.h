// The sweep's identity as its database holds it: table sweep (one row) and
// table varied (one row per varied parameter).
#pragma once

#include <string>

#include "sweep/sqlite_db.h"
#include "sweep/sweep_identity.h"

namespace cell::sweep {

// CREATE TABLE sweep and CREATE TABLE varied.
std::string IdentityTablesSchema();

// The columns of table sweep or varied, in order (empty for another table).
std::vector<std::string> IdentityColumns(const std::string& table);

// Inserts `identity` into the tables (inside the caller's transaction).
void WriteIdentity(sqlite3* db, const SweepIdentity& identity, const std::string& path);

// The identity of the database, every value checked (one row in sweep,
// every column of its type and within its bounds, counts, shards and names
// in range, the file no larger than its point count allows). Throws
// BadDatabase.
SweepIdentity ReadCheckedIdentity(sqlite3* db, const std::string& path);

}  // namespace cell::sweep
