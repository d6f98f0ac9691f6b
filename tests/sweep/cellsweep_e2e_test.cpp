// cellsweep end to end: the real program on real parameter files, its point
// files checked against the real cellbalance run in the same directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "base/shortest_text.h"
#include "e2e/program_runner.h"
#include "sweep/outcomes_sweep.h"
#include "sweep/sweep_database.h"

namespace {

// The first line of examples/datap.txt, the base of most sweeps below.
const std::string kExampleTitle =
    "Example cell: Na 38, K 158, Li 0.5, Cl 48 in a 140 Na / 5.8 K / 116 Cl / 1 Li medium";

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WorkDir;
using e2e::WriteFile;
using sweeptest::DumpDatabase;

// What one run of the program left behind. A status of -1 means the shell did not exit by itself,
// so it can match no expected exit status.
struct SweepResult {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Makes `s` one word for the shell, so blanks, commas and stars reach the program unchanged. The
// text itself must hold no single quote, which would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs cellsweep with `args` in `cwd`; standard input and output are files.
// `environment` goes before the program: "env -u NAME NAME=VALUE".
SweepResult RunSweep(const WorkDir& cwd, const std::vector<std::string>& args, const std::string& environment = "") {
  // `environment` stays unquoted because the shell has to split it into words: the env command,
  // its options and its assignments. When it is empty, just an extra blank remains.
  std::string command = "cd " + Quoted(cwd.path().string()) + " && " + environment + " " + Quoted(CELLSWEEP_BIN);
  for (const std::string& a : args) command += " " + Quoted(a);
  // The two capture files lie beside the working directory, not in it: for /tmp/w they are
  // /tmp/w.out and /tmp/w.err. A test that lists its directory or checks that nothing was written
  // there does not meet them.
  const fs::path out = cwd.path().parent_path() / (cwd.path().filename().string() + ".out");
  const fs::path err = cwd.path().parent_path() / (cwd.path().filename().string() + ".err");
  command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
  const int raw = std::system(command.c_str());
  // A braced initializer is evaluated from left to right, and both files are read here before they
  // are removed below.
  SweepResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// The rows of a summary.csv without its header, and the header.
std::vector<std::string> Rows(const fs::path& summary, std::string* header = nullptr) {
  const std::string text = ReadFile(summary);
  std::vector<std::string> rows;
  // A row counts when it ends in CR LF. Text after the last CR LF is dropped, so a summary written
  // with bare LF ends would yield no rows at all, and the check below would fail.
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    rows.push_back(text.substr(at, end - at));
  }
  EXPECT_FALSE(rows.empty());
  if (header != nullptr) *header = rows.front();
  // With the header gone, index p of an unsharded summary is the row of point p, which the tests
  // rely on when they pair rows with directories.
  rows.erase(rows.begin());
  return rows;
}

// Splits at each comma and knows no quoting. Empty fields are kept, so "a,,b" gives three fields
// and "a," gives two; the column numbers used by the tests stay right even where a fault leaves
// results blank.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t comma; (comma = row.find(',', at)) != std::string::npos; at = comma + 1) {
    fields.push_back(row.substr(at, comma - at));
  }
  // The last field has no comma after it, so the loop leaves it over.
  fields.push_back(row.substr(at));
  return fields;
}

// Every file under `dir`, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  // The map orders the files by path, so two trees compare equal whatever order the file system
  // lists them in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Directories themselves are not recorded: an empty one makes no difference to a comparison.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  }
  return files;
}

// Runs the real simulator in the point's own directory over the sweep's
// resp.txt and checks that it writes the same bytes, with the status the
// summary row names.
void ExpectSimulatorAgrees(const fs::path& pointDir, const std::vector<std::string>& row, std::size_t outcomeColumn) {
  SCOPED_TRACE(pointDir.string());
  // Must be read before the simulator runs, since the simulator writes its own resp.txt over this
  // one.
  const std::string swept = ReadFile(pointDir / "resp.txt");
  const std::string command = "cd " + Quoted(pointDir.string()) + " && " + Quoted(CELLBALANCE_BIN) +
                              " >/dev/null 2>&1 </dev/null";
  const int raw = std::system(command.c_str());
  // A fatal assertion in a helper leaves just the helper; the calling test goes on with its next
  // point.
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(ReadFile(pointDir / "resp.txt"), swept);
  const int status = WEXITSTATUS(raw);
  // `outcomeColumn` is 1 plus the number of varied parameters, as the point number and the varied
  // values come first, and the fault code follows the outcome. A fault must be the simulator's
  // exit status; any other outcome means exit status 0 and an empty fault code.
  if (row[outcomeColumn] == "fault") {
    EXPECT_EQ(std::to_string(status), row[outcomeColumn + 1]);
  } else {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(row[outcomeColumn + 1], "");
  }
}

// Five betas times three inkcc values make 15 points. The whole layout of the output is pinned
// here: header, numbering, file count and the bytes of one parameter file.
TEST(Cellsweep, WorkedExampleMatchesTheSimulatorPointByPoint) {
  WorkDir work;
  const SweepResult r = RunSweep(work, {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:5", "--vary",
                                        "inkcc=0,1e-8,2e-8", "--files", "-o", "sweep"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");  // no progress line when standard error is not a terminal

  std::string header;
  const std::vector<std::string> rows = Rows(work / "sweep/summary.csv", &header);
  EXPECT_EQ(header,
            "point,beta,inkcc,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
            "volume_per_anion_x1000,anion_charge,low_sodium_time,osor");
  ASSERT_EQ(rows.size(), 15u);
  const char* beta[] = {"0.01", "0.02", "0.03", "0.04", "0.05"};
  const char* inkcc[] = {"0", "1e-08", "2e-08"};
  // The parameter varied last runs fastest. Point 7 has 7 / 3 = 2, the third beta 0.03, and 7 % 3
  // = 1, the second inkcc 1e-08, which is also what the title of its datap.txt says below.
  for (std::size_t p = 0; p < rows.size(); ++p) {
    const std::vector<std::string> f = Fields(rows[p]);
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(f[0], std::to_string(p));
    EXPECT_EQ(f[1], beta[p / 3]);
    EXPECT_EQ(f[2], inkcc[p % 3]);
    EXPECT_EQ(f[3], "complete");
  }
  EXPECT_EQ(Tree(work / "sweep").size(), 2 + 2 * rows.size());  // summary.csv, sweep.db, the point files
  EXPECT_EQ(ReadFile(work / "sweep/files/7/datap.txt"),
            kExampleTitle + " [point 7: beta=0.03 inkcc=1e-08]\r\n140 5.8 116 1 48.2\r\n1\r\n38 158 0.5 48\r\n"
            "0.05 0.03 1.5\r\n0.00382 0.0284 0.003 0.0227\r\n1e-05 1e-05 1e-05 1e-08 1e-08 1e-04\r\n20\r\n"
            "end of parameters\r\n");
  // The first, a middle and the last point stand for the rest, which saves twelve runs of the
  // simulator.
  for (std::size_t p : {0u, 7u, 14u}) ExpectSimulatorAgrees(work / "sweep/files" / std::to_string(p), Fields(rows[p]), 3);
}

// Here the outcome is in column 5, after the point number and four varied parameters. Each of the
// 16 points is run again by the simulator, so each kind of ending is compared and not just the
// complete runs.
TEST(Cellsweep, EveryOutcomeMatchesTheSimulator) {
  WorkDir work;
  WriteFile(work / "base.txt", sweeptest::kOutcomesBase);
  ASSERT_EQ(RunSweep(work, sweeptest::OutcomesSweep({"--files", "-o", "out"})).status, 0);
  const std::vector<std::string> rows = Rows(work / "out/summary.csv");
  ASSERT_EQ(rows.size(), 16u);
  std::set<std::string> outcomes;
  for (std::size_t p = 0; p < rows.size(); ++p) {
    const std::vector<std::string> f = Fields(rows[p]);
    outcomes.insert(f[5]);
    ExpectSimulatorAgrees(work / "out/files" / std::to_string(p), f, 5);
  }
  // Guards the test itself: if a change to the base or the grid lost one of the four outcomes, the
  // comparisons above would still pass without having covered it.
  EXPECT_EQ(outcomes, (std::set<std::string>{"complete", "fault", "range-limit", "steady"}));
  // The summary written as the points were committed is the export of the
  // database that a resumed sweep writes.
  const std::string written = ReadFile(work / "out/summary.csv");
  // The sweep is already finished, so resuming has no point left to compute, and the summary must
  // come out the same from the database alone.
  ASSERT_EQ(RunSweep(work, {"--resume", "-o", "out"}).status, 0);
  EXPECT_EQ(ReadFile(work / "out/summary.csv"), written);

  // A value below 1E-63 and one above 1E63 reach the simulator exactly: in a
  // cell without sodium pathways but the pump, the quotient na0/na of record
  // 0 overflows, leaving no complete record.
  WorkDir tiny;
  WriteFile(tiny / "base.txt",
            "no sodium pathways\r\n140 5.8 116 1.0 48.2\r\n1\r\n38 158 0.5 48\r\n0.05 0.039 1.5\r\n"
            "0 0.0284 0.003 0.0227\r\n0 0.00001 0.00001 0 1e-8 0\r\n20\r\nend\r\n");
  ASSERT_EQ(RunSweep(tiny, {"--base", "base.txt", "--vary", "na0=1e120", "--vary", "naInit=1e-120", "--vary",
                            "kv=1e-100,1", "--files", "-o", "out"}).status, 0);
  const std::vector<std::string> tinyRows = Rows(tiny / "out/summary.csv");
  ASSERT_EQ(tinyRows.size(), 2u);
  // The fault came before a complete record, so the row has 0 records at time 0 and the result
  // columns after them are empty, not zero.
  EXPECT_EQ(tinyRows[0], "0,1e+120,1e-120,1e-100,fault,205,0,0,,,,,,,,,");
  // Three varied parameters put the outcome in column 4.
  for (std::size_t p = 0; p < 2; ++p) ExpectSimulatorAgrees(tiny / "out/files" / std::to_string(p), Fields(tinyRows[p]), 4);
}

// The grid has 6 * 5 * 2 = 60 points, far more than the seven threads, so points can finish in
// another order than their numbers. Nothing of that order may show in the output.
TEST(Cellsweep, ResultsDoNotDependOnTheNumberOfThreads) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.1:6", "--vary",
                                         "pk=0.01:0.1:5:log", "--vary", "hp=5,20"};
  std::vector<std::string> one = grid, many = grid;
  one.insert(one.end(), {"-j", "1", "--files", "-o", "one"});
  many.insert(many.end(), {"-j", "7", "--files", "-o", "many"});
  ASSERT_EQ(RunSweep(work, one).status, 0);
  ASSERT_EQ(RunSweep(work, many).status, 0);
  auto a = Tree(work / "one");
  auto b = Tree(work / "many");
  // The summary, the database and two files for each of the 60 points: 122 files.
  EXPECT_EQ(a.size(), 2u + 2u * 60u);
  // The databases are compared by their dumped contents and then taken out of the trees, because
  // two SQLite files can hold the same rows in different bytes.
  EXPECT_EQ(DumpDatabase(work / "one/sweep.db"), DumpDatabase(work / "many/sweep.db"));
  a.erase("sweep.db");
  b.erase("sweep.db");
  // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both trees.
  EXPECT_TRUE(a == b);
}

// Runs one sweep whole and again in three shards, then joins the shards in two ways: by hand from
// their rows and files, and with the merge command. Both must give back the whole sweep.
TEST(Cellsweep, ShardsTogetherAreTheWholeSweep) {
  WorkDir work;
  WriteFile(work / "base.txt", sweeptest::kOutcomesBase);
  ASSERT_EQ(RunSweep(work, sweeptest::OutcomesSweep({"-o", "whole", "--files"})).status, 0);
  std::string header;
  const std::vector<std::string> all = Rows(work / "whole/summary.csv", &header);
  const auto wholeTree = Tree(work / "whole");
  // The merge command takes the target directory first; the loop appends the shard directories
  // after it.
  std::vector<std::string> mergeArgs = {"merge", "merged"};

  std::vector<std::string> merged;
  std::map<std::string, std::string> mergedTree;
  for (int i = 0; i < 3; ++i) {
    const std::string dir = "shard" + std::to_string(i);
    const std::string shard = std::to_string(i) + "/3";
    ASSERT_EQ(RunSweep(work, sweeptest::OutcomesSweep({"-o", dir, "--files", "--shard", shard, "-j", "2"})).status, 0);
    std::string shardHeader;
    mergeArgs.push_back(dir);
    for (const std::string& row : Rows(work / dir / "summary.csv", &shardHeader)) {
      // Shard i of 3 holds the points whose number leaves remainder i, so shard 1 has points 1, 4,
      // 7 and so on. Point numbers are those of the whole sweep and do not restart in a shard.
      EXPECT_EQ(std::stoi(Fields(row)[0]) % 3, i) << row;
      merged.push_back(row);
    }
    EXPECT_EQ(shardHeader, header);
    for (auto& [path, bytes] : Tree(work / dir)) {
      if (path != "summary.csv" && path != "sweep.db") {
        // emplace reports false for a path that is already there, so a point computed by two
        // shards fails here instead of being silently replaced.
        EXPECT_TRUE(mergedTree.emplace(path, bytes).second) << path;
      }
    }
  }
  // The shards' rows were appended one shard after another. stoi stops at the first comma and so
  // reads the point number; comparing the rows as text would put point 10 before point 2.
  std::sort(merged.begin(), merged.end(),
            [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
  EXPECT_EQ(merged, all);
  // Each shard has a summary and a database of its own, which were left out above. The whole
  // sweep's are put in so that this comparison tests the point files; the merged summary and
  // database are tested below.
  mergedTree["summary.csv"] = wholeTree.at("summary.csv");
  mergedTree["sweep.db"] = wholeTree.at("sweep.db");
  EXPECT_TRUE(mergedTree == wholeTree);
  // cellsweep merge makes the unsharded sweep's database and summary.
  const SweepResult merging = RunSweep(work, mergeArgs);
  ASSERT_EQ(merging.status, 0) << merging.err;
  EXPECT_EQ(DumpDatabase(work / "merged/sweep.db"), DumpDatabase(work / "whole/sweep.db"));
  EXPECT_EQ(ReadFile(work / "merged/summary.csv"), wholeTree.at("summary.csv"));

  // A shard beyond the last point has no rows.
  ASSERT_EQ(RunSweep(work, sweeptest::OutcomesSweep({"-o", "empty", "--files", "--shard", "20/30"})).status, 0);
  EXPECT_TRUE(Rows(work / "empty/summary.csv").empty());
}

// A task of a Slurm job array runs its shard into its own directory under
// the output directory shared by the array; outside an array job nothing runs.
TEST(Cellsweep, ShardOfASlurmArrayTask) {
  // Clears variables the tests may have inherited from a job array they run in themselves. env
  // handles its -u options before the assignments after them, so the values added for a task below
  // still take effect.
  const std::string unset =
      "env -u SLURM_ARRAY_TASK_ID -u SLURM_ARRAY_TASK_MIN -u SLURM_ARRAY_TASK_MAX -u SLURM_ARRAY_TASK_STEP "
      "-u SLURM_ARRAY_TASK_COUNT";
  WorkDir work;
  const std::vector<std::string> sweep = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:7", "-j", "2"};
  std::vector<std::string> args = sweep;
  args.insert(args.end(), {"--shard", "slurm", "-o", "out"});

  // With the variables gone, the run must be refused as a usage error, status 2, before the output
  // directory exists.
  const SweepResult outside = RunSweep(work, args, unset);
  EXPECT_EQ(outside.status, 2);
  EXPECT_EQ(outside.err,
            "cellsweep: --shard slurm needs a task of a Slurm job array (sbatch --array), but SLURM_ARRAY_TASK_ID, "
            "SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT are not set (try 'cellsweep --help')\n");
  EXPECT_FALSE(fs::exists(work / "out"));

  // Task 5 of --array=4-6 is shard 1/3; tasks 4 and 6 beside it share "out".
  for (int id = 4; id <= 6; ++id) {
    const std::string task = unset + " SLURM_ARRAY_TASK_ID=" + std::to_string(id) +
                             " SLURM_ARRAY_TASK_MIN=4 SLURM_ARRAY_TASK_MAX=6 SLURM_ARRAY_TASK_STEP=1 "
                             "SLURM_ARRAY_TASK_COUNT=3";
    const SweepResult r = RunSweep(work, args, task);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The same shard asked for by its number gives the reference for task 5.
  std::vector<std::string> reference = sweep;
  reference.insert(reference.end(), {"--shard", "1/3", "-o", "ref"});
  ASSERT_EQ(RunSweep(work, reference).status, 0);
  EXPECT_EQ(ReadFile(work / "out/shard-0001-of-0003/summary.csv"), ReadFile(work / "ref/summary.csv"));
  EXPECT_EQ(DumpDatabase(work / "out/shard-0001-of-0003/sweep.db"), DumpDatabase(work / "ref/sweep.db"));
  std::set<std::string> shards;
  for (const auto& entry : fs::directory_iterator(work / "out")) shards.insert(entry.path().filename().string());
  // Comparing the whole set also shows that no task left anything else directly under the shared
  // directory.
  EXPECT_EQ(shards, (std::set<std::string>{"shard-0000-of-0003", "shard-0001-of-0003", "shard-0002-of-0003"}));
}

// A refused command line, with a part of the message it must give.
struct ErrorCase {
  std::vector<std::string> args;  // -o out is added
  const char* message;
};

TEST(Cellsweep, RefusesMistakesBeforeWritingAnything) {
  // The grid that is too large has 10000 * 10001 = 100,010,000 points, just over the bound. It
  // must be refused from the counts alone, before any point is made.
  const ErrorCase cases[] = {
      {{"--vary", "bta=1,2"}, "unknown parameter 'bta'"},
      {{"--vary", "beta=1,,2"}, "malformed SPEC '1,,2' for beta"},
      {{"--vary", "beta=1:2"}, "malformed SPEC '1:2' for beta"},
      {{"--vary", "beta=1:2:0"}, "N must be at least 1"},
      {{"-j", "0"}, "-j needs a whole number from 1 to 4096, not '0'"},
      {{"--shard", "0/0"}, "--shard needs I/N with whole numbers 0 <= I < N"},
      {{"--vary", "pk=0:1:5:log"}, "a log range needs both ends above 0"},
      {{"--vary", "hp=2.5"}, "hp takes integers only"},
      {{"--vary", "beta=0:1:10000", "--vary", "pk=0:1:10001"}, "more than 100,000,000 points"},
      {{"--vary", "pna=1e-200"}, "at most 64 characters"},
      {{"--nonsense"}, "unknown option --nonsense"},
      {{"--vary", "beta=0.01, 0.02"}, "' 0.02' contains a blank"},
      {{"--vary", "beta="}, "the SPEC after beta= is empty"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    // A new directory for each case, so that finding no "out" at the end speaks for this case and
    // not for an earlier one.
    WorkDir work;
    // A valid base under the default name leaves the mistake in the arguments as the reason for
    // the refusal.
    fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", "out"});
    const SweepResult r = RunSweep(work, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("cellsweep: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(try 'cellsweep --help')\n"), std::string::npos) << r.err;
    // The whole complaint is one line: a single line end, which comes after the hint.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(work / "out"));
  }
}

// A pump block half-way, with a record every 10: record 0, ten more, the
// change at 50 on one of them.
const std::string kBlockProtocol = "record every 10\nat 50 beta *= 0.1   # ouabain\nend at 100\n";

// Follows a protocol through the sweep: stored with it, applied to its points, reproduced by show
// and cellrun, and compared when the sweep is resumed.
TEST(Cellsweep, PointsRunTheProtocolAndShowReproducesTheirCourse) {
  WorkDir work;
  fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
  WriteFile(work / "block.txt", kBlockProtocol);
  const SweepResult r = RunSweep(work, {"--protocol", "block.txt", "--vary", "beta=0.02,0.04", "-o", "s"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path db = work / "s/sweep.db";
  EXPECT_EQ(sweeptest::Query(db, "SELECT protocol FROM sweep")[0][0], kBlockProtocol);
  // Records at 0, 10, 20 and so on to 100 make eleven. The change at 50 falls on one of these
  // times and adds no record.
  EXPECT_EQ(sweeptest::Query(db, "SELECT count(*) FROM records WHERE point = 1")[0][0], "11");
  const std::vector<std::vector<std::string>> final =
      sweeptest::Query(db, "SELECT outcome, time FROM points ORDER BY point");
  for (const auto& row : final) EXPECT_EQ(row[0], "complete");

  // show writes the point's parameters and the course cellrun gives for them.
  fs::create_directory(work / "shown");
  // The directory given to show exists already and is empty. The course it writes there is later
  // compared with one from a separate program.
  const SweepResult shown = RunSweep(work, {"show", "s", "1", "-o", "shown"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_FALSE(fs::exists(work / "shown/resp.txt"));
  // cellrun starts from the datap.txt that show wrote, so equal courses also prove that the
  // point's parameters came back from the database unaltered.
  const e2e::CommandResult run =
      e2e::RunCommand(work, CELLRUN_BIN, {"--base", "shown/datap.txt", "--protocol", "block.txt", "-o", "run"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(work / "shown/course.csv"), ReadFile(work / "run/course.csv"));
  // The stored records are the course's: the block at 50 makes sodium rise.
  const auto sodium = sweeptest::Query(db, "SELECT sodium FROM records WHERE point = 1 AND record IN (5, 10) ORDER BY record");
  EXPECT_LT(std::stod(sodium[0][0]), std::stod(sodium[1][0]));

  // Resuming needs the same protocol; without options it runs the stored one.
  WriteFile(work / "other.txt", "record every 10\nat 50 beta *= 0.5\nend at 100\n");
  const SweepResult other = RunSweep(work, {"--protocol", "other.txt", "--vary", "beta=0.02,0.04", "--resume", "-o", "s"});
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("the protocol differs from the one the sweep started with"), std::string::npos) << other.err;
  // Leaving the protocol out while naming the grid is refused too, rather than read as a wish for
  // a run without one.
  const SweepResult none = RunSweep(work, {"--vary", "beta=0.02,0.04", "--resume", "-o", "s"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("the sweep ran a protocol (give it with --protocol)"), std::string::npos) << none.err;
  const SweepResult same = RunSweep(work, {"--protocol", "block.txt", "--vary", "beta=0.02,0.04", "--resume", "-o", "s"});
  EXPECT_EQ(same.status, 0) << same.err;
}

#ifdef CELLSTEADY_BIN
// A header and one row of a CSV file's text (cellsteady's steady.csv), by column.
std::map<std::string, std::string> CsvRow(const std::string& text) {
  std::map<std::string, std::string> row;
  const std::size_t eol = text.find('\n');
  // Takes the first two lines and adds a comma to each, so the last column ends like the others.
  // For "a,b\n1,2\n" the first line end is at 3 and the next at 7, and the length 7 - 3 - 1 = 3
  // gives "1,2".
  std::string header = text.substr(0, eol) + ",", values = text.substr(eol + 1, text.find('\n', eol + 1) - eol - 1) + ",";
  // Walks both lines in step and stops at the end of the shorter one; a column without a value is
  // then missing from the map, and at() throws for it.
  for (std::size_t h = 0, v = 0; h < header.size() && v < values.size();) {
    const std::size_t hc = header.find(',', h), vc = values.find(',', v);
    row[header.substr(h, hc - h)] = values.substr(v, vc - v);
    h = hc + 1;
    v = vc + 1;
  }
  return row;
}

// The text Query gives a double of steady.csv (its shortest text).
std::string Hex(const std::string& shortest) {
  char text[64];
  // %a writes a double exactly in hexadecimal, so equal texts mean equal values to the last bit,
  // with no tolerance.
  std::snprintf(text, sizeof text, "%a", std::strtod(shortest.c_str(), nullptr));
  return text;
}

// Each point's stored steady state is cellsteady's for the point's
// parameter file, bit for bit: a steady state, none (the leak without a
// pump runs potassium out), none computable (no channel: no potential
// balances the current).
TEST(Cellsweep, SteadyStatesAreCellsteadysForEachPoint) {
  // Four points given as a table, chosen so that the three possible outcomes occur. Each is
  // exported by show, solved by cellsteady and compared with the row the sweep stored.
  WorkDir work;
  WriteFile(work / "datap.txt", ReadFile(EXAMPLE_DATAP));
  WriteFile(work / "points.csv",
            "k0,beta,alpha,pna,pk,pl,pcl\n"
            "5.8,0.039,0.05,0.00382,0.0284,0.003,0.0227\n"  // the example
            "20,0.01,0.05,0.00382,0.0284,0.003,0.0227\n"
            "0,0,0,0.00382,0.0284,0.003,0.0227\n"  // a leak without a pump
            "5.8,0.039,0.05,0,0,0,0\n");           // no channel
  const SweepResult r = RunSweep(work, {"--steady", "--points", "points.csv", "-o", "s"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path db = work / "s/sweep.db";
  // The column names come from the database itself, so a column added to the table later is
  // compared as well, or fails the test if steady.csv has no match for it.
  const auto columns = sweeptest::Query(db, "SELECT name FROM pragma_table_info('steady_states')");
  std::set<std::string> outcomes;
  for (int point = 0; point < 4; ++point) {
    SCOPED_TRACE("point " + std::to_string(point));
    // A new directory for each point: cellsteady runs there without arguments, and its files do
    // not mix with those of another point.
    const WorkDir shown;
    ASSERT_EQ(RunSweep(work, {"show", "s", std::to_string(point), "-o", shown.path().string()}).status, 0);
    const e2e::CommandResult steady = e2e::RunCommand(shown, CELLSTEADY_BIN, {});
    const auto stored = sweeptest::Query(db, "SELECT * FROM steady_states WHERE point = " + std::to_string(point));
    ASSERT_EQ(stored.size(), 1u);
    // The stored row has the point number first, then the outcome, then the reason text when there
    // is no state, and the computed values from column 3 on.
    const std::string outcome = stored[0][1];
    outcomes.insert(outcome);
    // The two outcomes without a state differ for the caller. When none can be computed,
    // cellsteady fails with status 1 and gives the reason on standard error; when none is found,
    // it succeeds and gives the reason on standard output.
    if (outcome == "unavailable") {
      EXPECT_EQ(steady.status, 1);
      EXPECT_EQ(steady.err, "cellsteady: " + stored[0][2] + "\n");
      continue;
    }
    ASSERT_EQ(steady.status, 0) << steady.err;
    const std::map<std::string, std::string> row = CsvRow(ReadFile(shown / "steady.csv"));
    EXPECT_EQ(row.at("outcome"), outcome);
    if (outcome == "none") {
      EXPECT_NE(steady.out.find("no steady state found: " + stored[0][2] + "\n"), std::string::npos) << steady.out;
      continue;
    }
    for (std::size_t c = 3; c < columns.size(); ++c) {
      std::string name = columns[c][0];
      // Some columns bear a longer name in the database. Where steady.csv lacks the name, its
      // first seven characters are dropped, and at() throws if the rest is unknown too.
      if (!row.count(name)) name = name.substr(7);  // steady.csv's stable, slowest_relaxation_time, euler_step_stable
      const std::string& cell = row.at(name);
      // The two stability flags are compared as text. The other values are stored exactly, so the
      // decimal text of steady.csv is turned into the same hexadecimal form first.
      EXPECT_EQ(stored[0][c], name == "stable" || name == "euler_step_stable" ? cell : Hex(cell)) << name;
    }
  }
  // Makes sure each of the three branches above was really taken.
  EXPECT_EQ(outcomes, (std::set<std::string>{"steady", "none", "unavailable"}));
}

// With a protocol, a point's steady state is that of the values its run
// ends with: the block's beta *= 0.1 gives the steady states of a sweep
// over those betas, not those of the values before the change.
TEST(Cellsweep, SteadyStatesOfAProtocolAreThoseOfItsLastValues) {
  WorkDir work;
  WriteFile(work / "datap.txt", ReadFile(EXAMPLE_DATAP));
  WriteFile(work / "block.txt", kBlockProtocol);
  ASSERT_EQ(RunSweep(work, {"--steady", "--protocol", "block.txt", "--vary", "beta=0.02,0.04", "-o", "p"}).status, 0);
  // The betas are computed as the protocol computes them and not typed as 0.002 and 0.004: a
  // rounded product can differ in its last bit from the double nearest to the decimal, and the
  // comparison below is exact.
  WriteFile(work / "after.csv", "beta\n" + cell::ShortestText(0.02 * 0.1) + "\n" + cell::ShortestText(0.04 * 0.1) + "\n");
  ASSERT_EQ(RunSweep(work, {"--steady", "--points", "after.csv", "-o", "a"}).status, 0);
  const std::string sql = "SELECT * FROM steady_states ORDER BY point";
  const auto blocked = sweeptest::Query(work / "p/sweep.db", sql);
  ASSERT_EQ(blocked.size(), 2u);
  // Shows that a state was found for the first point, so the equality below compares computed
  // values and not two matching failures.
  EXPECT_EQ(blocked[0][1], "steady");
  EXPECT_EQ(blocked, sweeptest::Query(work / "a/sweep.db", sql));
  // Not those of the values before the change.
  ASSERT_EQ(RunSweep(work, {"--steady", "--vary", "beta=0.02,0.04", "-o", "before"}).status, 0);
  // The counterpart to the equality: were the change in beta ignored, both sweeps would store the
  // same rows.
  EXPECT_NE(blocked, sweeptest::Query(work / "before/sweep.db", sql));
}
#endif

// Protocols that are valid by themselves but not in a sweep, and one with a misspelt parameter.
// Recording every 5 up to 100 makes 100 / 5 + 1 = 21 records, where every 10 makes the 11 that a
// point can keep.
TEST(Cellsweep, RefusesAProtocolItsPointsCannotKeep) {
  const struct {
    std::string protocol;
    std::vector<std::string> more;
    const char* message;
  } cases[] = {
      {"record every 5\nend at 100\n", {}, "p.txt: the protocol makes 21 records on the base, and a point keeps 11"},
      {"record every 10\nend when steady\n", {}, "p.txt: a sweep's protocol must end at a time"},
      {kBlockProtocol, {"--files"}, "--files writes resp.txt, which a protocol run has not"},
      {"at 10 bta = 1\nend at 20\n", {}, "p.txt line 1: unknown parameter 'bta' (did you mean beta?)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WorkDir work;
    fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
    WriteFile(work / "p.txt", c.protocol);
    std::vector<std::string> args = {"--protocol", "p.txt", "--vary", "beta=0.02,0.04", "-o", "out"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const SweepResult r = RunSweep(work, args);
    EXPECT_EQ(r.status, 2);
    // rfind from position 0 matches at the very start or not at all, so the message has to open
    // the error output.
    EXPECT_EQ(r.err.rfind(std::string("cellsweep: ") + c.message, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(work / "out"));
  }
}

// The text "0,01" is a valid list of two values, so the sweep warns and still runs: two points
// with beta 0 and 1, and exit status 0.
TEST(Cellsweep, WarnsOfWhatLooksLikeADecimalCommaAndRunsAsWritten) {
  WorkDir work;
  fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
  const SweepResult r = RunSweep(work, {"--vary", "beta=0,01", "-o", "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "cellsweep: warning: --vary beta=0,01: '0,01' looks like a decimal comma, but a comma separates values: "
            "this is 0 and 01; for the number write 0.01\n");
  const std::vector<std::string> rows = Rows(work / "out" / "summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Fields(rows[0])[1], "0");
  // The second value was written 01 and appears in the summary as the number 1.
  EXPECT_EQ(Fields(rows[1])[1], "1");
}

// Goes through the states an output path can be in: a directory with a file, a plain file, an
// empty directory, and a path whose parent does not exist yet.
TEST(Cellsweep, TakesOnlyANewOrEmptyOutputDirectory) {
  WorkDir work;
  fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
  fs::create_directory(work / "full");
  WriteFile(work / "full/keep.txt", "mine");
  SweepResult r = RunSweep(work, {"-o", "full"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("output directory full is not empty"), std::string::npos) << r.err;
  // The refused run has neither removed the user's file nor added one of its own.
  EXPECT_EQ(Tree(work / "full").size(), 1u);

  WriteFile(work / "file", "x");
  r = RunSweep(work, {"-o", "file"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("exists and is not a directory"), std::string::npos) << r.err;

  fs::create_directory(work / "empty");
  // The trailing slash must not keep the empty directory from being recognised.
  r = RunSweep(work, {"-o", "empty/", "-j", "3", "--files"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Rows(work / "empty/summary.csv").size(), 1u);  // nothing varied: point 0, the base itself
  const std::string expectedStart = kExampleTitle + " [point 0]\r\n";
  EXPECT_EQ(ReadFile(work / "empty/files/0/datap.txt").substr(0, expectedStart.size()), expectedStart);

  // Missing parent directories are created as well. Without --files the run writes its database
  // but no directory of point files.
  r = RunSweep(work, {"-o", "new/deeper"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(work / "new/deeper/sweep.db"));
  EXPECT_FALSE(fs::exists(work / "new/deeper/files"));
}

// A base that cannot be read ends the run with the number of its fault as exit status: 2 for a
// missing file, 106 for a malformed number. In both cases no output directory is made.
TEST(Cellsweep, BaseFileFaultsExitWithTheirCode) {
  WorkDir work;
  SweepResult r = RunSweep(work, {"--vary", "beta=1", "-o", "out"});  // no datap.txt here
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cellsweep: cannot read the base file datap.txt: fault 002, file not found; cannot open datap.txt: "
                   "No such file or directory\n");
  EXPECT_FALSE(fs::exists(work / "out"));

  WriteFile(work / "bad.txt", "title\r\n140 5,8 116\r\n");
  r = RunSweep(work, {"--base", "bad.txt", "-o", "out"});
  EXPECT_EQ(r.status, 106);
  EXPECT_EQ(r.err, "cellsweep: cannot read the base file bad.txt: fault 106, invalid numeric format; bad.txt line 2: "
                   "value 2 (k0): \"5,8\" is not a number (a decimal comma? write 5.8)\n");
  EXPECT_FALSE(fs::exists(work / "out"));
}

// Both options work without -o and write to standard output with status 0. Just the start of each
// text is compared, so neither a longer help text nor another version number breaks the test.
TEST(Cellsweep, HelpAndVersion) {
  WorkDir work;
  SweepResult r = RunSweep(work, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: cellsweep [OPTIONS] -o DIR\n", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
  r = RunSweep(work, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("cellsweep (cellbalance) ", 0), 0u) << r.out;
}

TEST(Cellsweep, ShowsProgressOnATerminal) {
  // A trial run with a command that does nothing: script may be absent, or the machine may offer
  // no pseudo-terminal. The test is then skipped, since that tells nothing about the program.
  if (std::system("script -qec true /dev/null >/dev/null 2>&1 </dev/null") != 0) {
    GTEST_SKIP() << "no script(1) or no pseudo-terminal to provide a terminal";
  }
  WorkDir work;
  fs::copy_file(EXAMPLE_DATAP, work / "datap.txt");
  // script(1) runs the program with a terminal on all three standard streams.
  const std::string command = "cd " + Quoted(work.path().string()) + " && script -qec " +
                              Quoted(std::string(CELLSWEEP_BIN) + " --vary beta=0.01:0.05:5 -o out") +
                              " /dev/null > console.txt";
  // With -e, script exits with the status of the command it ran, so a failed sweep is noticed
  // here.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string console = ReadFile(work / "console.txt");
  // The carriage return puts the progress line back at the start of the terminal's line, so each
  // state overwrites the one before it. The last must count all 5 points, and the sweep is small
  // enough for the clock still to read 0:00.
  EXPECT_NE(console.find("\rcellsweep: 5/5 points, 0:00 elapsed"), std::string::npos) << console;
}

}  // namespace
