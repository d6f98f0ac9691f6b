// Reading a sweep's database (DIR/sweep.db) for a sweep page, with SQLite
// alone: the points table as the summary export has it.
#pragma once

#include <string>

#include "plot/sweep_summary.h"

namespace cell::plot {

// True when the file at `path` begins as an SQLite 3 database does.
bool IsSqliteFile(const std::string& path);

// Reads the points of the sweep database at `path`: the point number, the
// varied parameters in the order of its "varied" table, and the columns of
// the points table from "outcome" on, as ParseSweepTable reads a summary.
// Numbers are read as the doubles stored (written in their shortest exact
// form); a NULL is an empty field. Fails with one line when the file is not
// a sweep database or SQLite cannot read it.
SweepReadResult ReadSweepDatabase(const std::string& path);

}  // namespace cell::plot
