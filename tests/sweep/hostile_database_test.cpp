// Tampered and hostile sweep databases against every program that reads
// one: each refuses with one line and exit status 2, never an abort, a
// division by zero or an endless loop.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "sweep/sweep_database.h"

namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::WorkDir;

// A reader of the database in directory "c" (a copy of a cellsweep sweep or
// of a cellsens study).
struct Reader {
  // Also a source of the expected output: the part before the first space is the program name that
  // must open the error line.
  std::string name;
  std::string program;
  // Relative paths, meant for the directory the program is run in: "c" is the damaged copy and "m"
  // the target of a merge.
  std::vector<std::string> args;
  bool study;        // reads the cellsens study, not the cellsweep sweep
  bool readsEvery;   // reads every point (show reads only the one asked for)
};

// The same sweep is read in several ways, because each command has its own path to the database
// and all of them must refuse. show asks for point 1.
std::vector<Reader> Readers() {
  std::vector<Reader> readers = {
      {"cellsweep --resume", CELLSWEEP_BIN, {"--resume", "-j", "1", "-o", "c"}, false, true},
      {"cellsweep merge", CELLSWEEP_BIN, {"merge", "m", "c"}, false, true},
      {"cellsweep show", CELLSWEEP_BIN, {"show", "c", "1", "--resp"}, false, false},
      {"cellsens --resume", CELLSENS_BIN, {"--resume", "-j", "1", "-o", "c"}, true, true},
      {"cellsens analyze", CELLSENS_BIN, {"analyze", "c"}, true, true},
  };
#ifdef CELLPLOT_BIN
  // Joins in just when the build defines the path of the plotting program.
  readers.push_back({"cellplot --sweep", CELLPLOT_BIN, {"--sweep", "c", "-o", "c.png"}, false, true});
#endif
  return readers;
}

struct Case {
  std::string name;
  // May be several statements, as when a view and a table are dropped one after the other.
  std::vector<std::string> sql;  // run on the copy, in order
  // The start of the text after the file name; what follows it in the line is left open.
  std::string message;           // after "c/sweep.db: "
  bool rowLevel = false;         // found only by a reader of every point
};

const std::vector<Case>& Cases() {
  // Where a statement hits several rows, the message names the first: an UPDATE of varied without
  // WHERE is reported at row 0, and text in points 0 to 2 at point 0. With shard index -1 and
  // count -3 both are wrong, and the count is the one reported. The last two messages stop before
  // the highest point number, so they fit any point count.
  static const std::vector<Case> cases = {
      {"no sweep row", {"DELETE FROM sweep"}, "table sweep holds 0 rows, not the one that describes the sweep"},
      {"two sweep rows", {"INSERT INTO sweep SELECT * FROM sweep"}, "table sweep holds 2 rows, not the one that describes the sweep"},
      {"zero shard count", {"UPDATE sweep SET shard_count = 0"},
       "table sweep, column shard_count holds 0, not a shard count (1 to 100000000)"},
      {"negative shard", {"UPDATE sweep SET shard_index = -1, shard_count = -3"},
       "table sweep, column shard_count holds -3, not a shard count (1 to 100000000)"},
      {"shard beyond its count", {"UPDATE sweep SET shard_index = 7, shard_count = 3"},
       "table sweep, column shard_index holds 7, not a shard of the count (0 to 2)"},
      {"zero points", {"UPDATE sweep SET point_count = 0"},
       "table sweep, column point_count holds 0, not a point count (1 to 100000000)"},
      {"negative points", {"UPDATE sweep SET point_count = -1"},
       "table sweep, column point_count holds -1, not a point count (1 to 100000000)"},
      {"huge point count", {"UPDATE sweep SET point_count = 9223372036854775807"},
       "table sweep, column point_count holds 9223372036854775807, not a point count (1 to 100000000)"},
      {"text count", {"UPDATE sweep SET point_count = 'many'"}, "table sweep, column point_count holds text, not an integer"},
      {"blob seed", {"UPDATE sweep SET seed = x'00ff'"}, "table sweep, column seed holds blob, not an integer"},
      {"unknown name", {"UPDATE varied SET parameter = 'bta'"},
       "table varied, row 0, column parameter holds 'bta', which names no parameter"},
      {"quotes and SQL", {"UPDATE varied SET parameter = 'x\"); DROP TABLE points; --'"},
       "table varied, row 0, column parameter holds 'x\"); DROP TABLE points; --', which names no parameter"},
      {"NUL byte in a name", {"UPDATE varied SET parameter = 'beta' || char(0) || 'x'"},
       "table varied, row 0, column parameter holds 'beta\\x00x', which names no parameter"},
      {"long name", {"UPDATE varied SET parameter = printf('%.200c', 'a')"},
       "table varied, row 0, column parameter holds 200 bytes, more than the 64 it may"},
      {"layout 3", {"PRAGMA user_version = 3"}, "a sweep database of layout version 3, this program reads version 4"},
      {"layout 5", {"PRAGMA user_version = 5"}, "a sweep database of layout version 5, this program reads version 4"},
      {"layout -1", {"PRAGMA user_version = -1"}, "a sweep database of layout version -1, this program reads version 4"},
      {"a table dropped", {"DROP VIEW records", "DROP TABLE points"}, "not a sweep database"},
      {"a column dropped", {"ALTER TABLE fluxes DROP COLUMN net_sodium_channel"},
       "table fluxes lacks the columns of a sweep database of layout version 4"},
      {"the steady states dropped", {"DROP TABLE steady_states"},
       "table steady_states lacks the columns of a sweep database of layout version 4"},
      {"text in a result", {"UPDATE points SET sodium = 'abc' WHERE point < 3"},
       "point 0, column sodium holds text, not a number", true},
      {"blob in a parameter", {"UPDATE points SET kv = x'01' WHERE point = 1"},
       "point 1, column kv holds a blob, not a number", true},
      {"unknown outcome", {"UPDATE points SET outcome = 'fine' WHERE point = 1"},
       "point 1, column outcome holds 'fine', which is no outcome", true},
      {"negative point", {"UPDATE points SET point = -5 WHERE point = 0"},
       "table points holds point -5, outside the sweep's 0 to ", true},
      {"point beyond the sweep", {"UPDATE points SET point = 1000000 WHERE point = 0"},
       "table points holds point 1000000, outside the sweep's 0 to ", true},
  };
  return cases;
}

// Runs one statement on a database file. A failed ASSERT leaves this function only; the caller
// goes on, with the failure recorded.
void Execute(const fs::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &error);
  // Copied before the buffer is freed, since the failure message below still uses it. SQLite
  // leaves the pointer null on success, and a string cannot be built from null.
  const std::string why = error != nullptr ? error : "";
  sqlite3_free(error);
  // Closed before rc is checked, so that a failed statement does not leave the handle open, and so
  // that the connection is gone when a reader starts.
  sqlite3_close(handle);
  ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << why;
}

// Runs the two programs once for the whole suite and keeps their results as masters. The tests
// damage or lock copies, so no case sees the changes of another.
class HostileDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before the ASSERTs below: if one of them fails and returns early, the tear-down still
    // finds the directory to delete.
    work_ = new WorkDir;
    // A grid of 5 values of beta by 3 of pna, 15 points, so the points 0, 1 and 2 that the cases
    // alter exist.
    ASSERT_EQ(e2e::RunCommand(*work_, CELLSWEEP_BIN,
                              {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:5", "--vary", "pna=1e-4:1e-3:3", "-o", "sweep"})
                  .status,
              0);
    // The study has a database of its own because the cellsens readers are run on it and not on
    // the sweep.
    ASSERT_EQ(e2e::RunCommand(*work_, CELLSENS_BIN,
                              {"--base", EXAMPLE_DATAP, "--range", "beta=0.01:0.05", "--range", "pna=1e-4:1e-3",
                               "--design", "sobol:16", "-j", "2", "-o", "study"})
                  .status,
              0);
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }

  // A fresh copy of the sweep or the study as "c" in `dir`.
  static void CopyInto(const WorkDir& dir, bool study) {
    // "c" must not exist yet in dir: the copy creates it under that name. With an existing
    // directory, old files would mix with the new ones.
    fs::copy(*work_ / (study ? "study" : "sweep"), dir / "c", fs::copy_options::recursive);
    // Removed so that the test can tell whether a reader wrote the file itself. Removing a file
    // that is not there is no error, so the line serves the sweep as well.
    fs::remove(dir / "c/indices.csv");
  }

  // Static because the set-up and tear-down of a suite are static and run outside any single test
  // object.
  static WorkDir* work_;
};

WorkDir* HostileDatabase::work_ = nullptr;

TEST_F(HostileDatabase, EveryReaderRefusesWithOneLineAndStatusTwo) {
  for (const Case& c : Cases()) {
    for (const Reader& reader : Readers()) {
      // show looks at point 1 alone, so damage in another row may rightly go unnoticed there; even
      // the cases that alter point 1 are left to the full readers.
      if (c.rowLevel && !reader.readsEvery) continue;
      SCOPED_TRACE(c.name + " / " + reader.name);
      // A new directory for each pair of case and reader, so that output left by one program
      // cannot satisfy or spoil the checks on the next.
      WorkDir dir;
      CopyInto(dir, reader.study);
      // The damage is done through SQLite itself, so the file stays a well-formed database and the
      // readers must judge its contents, not just its format.
      for (const std::string& sql : c.sql) Execute(dir / "c/sweep.db", sql);
      const CommandResult r = e2e::RunCommand(dir, reader.program, reader.args);
      // The exact status matters: a crash or another error exit would differ from 2.
      EXPECT_EQ(r.status, 2) << r.err;
      // "cellsweep --resume" gives "cellsweep".
      const std::string program = reader.name.substr(0, reader.name.find(' '));
      // rfind from position 0 can match only at the start, so a result of 0 means that the output
      // begins with this text. Anything printed earlier, such as a warning, fails the check.
      EXPECT_EQ(r.err.rfind(program + ": c/sweep.db: " + c.message, 0), 0u) << r.err;
      // Together with the check of the beginning, a single newline means that the refusal is the
      // one line printed.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      // A refusal must come before results are written: no summary from merge, and no indices
      // beside the damaged database.
      EXPECT_FALSE(fs::exists(dir / "m/summary.csv"));
      EXPECT_FALSE(fs::exists(dir / "c/indices.csv"));
    }
  }
}

// A database another process holds (a sweep writing into it) is refused
// with the message of the directory lock.
TEST_F(HostileDatabase, ALockedDatabaseGetsTheLockMessage) {
  for (const Reader& reader : Readers()) {
    SCOPED_TRACE(reader.name);
    WorkDir dir;
    CopyInto(dir, reader.study);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "c/sweep.db").c_str(), &holder), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first access. The
    // holder lives in the test process and the reader in another, so the reader meets a real lock
    // between processes.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const CommandResult r = e2e::RunCommand(dir, reader.program, reader.args);
    // Released before the checks, so that a failing one cannot leave the lock behind. Nothing was
    // written, so there is nothing to keep.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("another sweep is writing into c"), std::string::npos) << r.err;
    // SQLite's own wording must not reach the user, not even appended to the lock message.
    EXPECT_EQ(r.err.find("database is locked"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
