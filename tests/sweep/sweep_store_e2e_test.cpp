// The sweep database end to end: interrupted and resumed sweeps, shards and
// merge, sampling designs, show, a full disk, the directory lock, and the
// description of the tables in docs/database.md.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <optional>
#include <string_view>

#include "e2e/program_runner.h"
#include "plot/sweep_summary.h"
#include "sweep/outcomes_sweep.h"
#include "sweep/store.h"
#include "sweep/summary.h"
#include "sweep/sweep_database.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WorkDir;
using e2e::WriteFile;
using sweeptest::DumpDatabase;
using sweeptest::Query;

struct Result {
  int status;  // exit status, or 128 + signal
  std::string out, err;
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

std::string Command(const WorkDir& cwd, const std::vector<std::string>& args, const std::string& prefix) {
  std::string command = "cd " + Quoted(cwd.path().string()) + " && " + prefix + " " + Quoted(CELLSWEEP_BIN);
  for (const std::string& a : args) command += " " + Quoted(a);
  return command;
}

// Runs cellsweep with `args` in `cwd`; `prefix` runs before it in the same
// shell ("ulimit -f 100;").
Result Sweep(const WorkDir& cwd, const std::vector<std::string>& args, const std::string& prefix = "") {
  const fs::path out = cwd / "stdout.txt", err = cwd / "stderr.txt";
  const std::string command =
      Command(cwd, args, prefix) + " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
  const int raw = std::system(("bash -c " + Quoted(command)).c_str());
  Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// cellsweep started in the background, with the phase hook armed as
// `hook` ("commit:2:KILL"; empty: unarmed).
class Background {
 public:
  Background(const WorkDir& cwd, const std::vector<std::string>& args, const std::string& hook = "")
      : err_(cwd / "background.err") {
    std::vector<std::string> words = {CELLSWEEP_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string armed = "CELLBALANCE_RAISE_AT=" + hook;
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).rfind("CELLBALANCE_RAISE_AT=", 0) != 0) envp.push_back(*e);
    }
    envp.push_back(armed.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path previous = fs::current_path();
    fs::current_path(cwd.path());
    const int rc = posix_spawn(&pid_, CELLSWEEP_BIN, &actions, nullptr, argv.data(), envp.data());
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start cellsweep");
  }
  // Waits until the program halts (a hook armed with STOP) and says
  // whether it did; false when it ended instead.
  bool WaitUntilHalted() {
    int raw = 0;
    if (::waitpid(pid_, &raw, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(raw)) return true;
    ended_ = raw;
    return false;
  }
  // Sends `signal` (none for 0) to the halted program and lets it go on.
  void Continue(int signal) {
    if (signal != 0) ::kill(pid_, signal);
    ::kill(pid_, SIGCONT);
  }
  // Waits for the end and returns the exit status (128 + the signal when
  // one killed the program).
  int Wait() {
    int raw = ended_.value_or(0);
    if (!ended_) ::waitpid(pid_, &raw, 0);
    ended_ = raw;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  std::string err() const { return ReadFile(err_); }

 private:
  fs::path err_;
  pid_t pid_ = 0;
  std::optional<int> ended_;
};

std::uint64_t StoredPoints(const fs::path& db) { return std::stoull(Query(db, "SELECT count(*) FROM points")[0][0]); }

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// 40,000 points of the example: many more blocks than the hooks let
// commit before they stop a sweep.
const std::vector<std::string> kLongGrid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:200",
                                            "--vary", "inkcc=0:4e-8:200"};

TEST(SweepStore, SweepKilledMidRunResumesToTheUninterruptedResult) {
  WorkDir work;
  ASSERT_EQ(Sweep(work, With(kLongGrid, {"-j", "8", "-o", "whole"})).status, 0);
  // Killed without warning midway: the program's own hook raises SIGKILL
  // once its second block of points is committed (whatever the machine's speed).
  Background killed(work, With(kLongGrid, {"-j", "1", "-o", "part"}), "commit:2:KILL");
  EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
  const std::uint64_t before = StoredPoints(work / "part/sweep.db");  // rolls back the batch being written
  EXPECT_LT(before, 40000u);
  WriteFile(work / "part/.summary.csv.cellsweep-partial-999999999-a1B2c3", "point,beta\r\n0,0.0");  // an export killed half-way
  const Result resumed = Sweep(work, {"--resume", "-j", "4", "-o", "part"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(DumpDatabase(work / "part/sweep.db"), DumpDatabase(work / "whole/sweep.db"));
  EXPECT_EQ(ReadFile(work / "part/summary.csv"), ReadFile(work / "whole/summary.csv"));
  const auto runs = Query(work / "part/sweep.db", "SELECT ended, points_run FROM runs ORDER BY run");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0][0], "NULL");  // the killed run never ended
  EXPECT_EQ(runs[0][1], std::to_string(before));  // but says what it committed
  EXPECT_EQ(runs[1], (std::vector<std::string>{"finished", std::to_string(40000 - before)}));
  EXPECT_EQ(std::set<std::string>({"summary.csv", "sweep.db"}),
            [&] {
              std::set<std::string> names;
              for (const auto& e : fs::directory_iterator(work / "part")) names.insert(e.path().filename().string());
              return names;
            }());
}

// The resp.txt files below DIR/files, by point number.
std::set<std::uint64_t> PointsWithFiles(const fs::path& files) {
  std::set<std::uint64_t> points;
  for (const auto& e : fs::recursive_directory_iterator(files)) {
    if (e.path().filename() == "resp.txt") points.insert(std::stoull(e.path().parent_path().filename().string()));
  }
  return points;
}

// Killed by the hook right after its first commit, a --files sweep is
// resumed by the plain --resume the program prints, and ends with the
// files of every point; a resume told --no-files writes none, and a
// database that does not say beside a DIR/files is refused.
TEST(SweepStore, KilledFilesSweepResumesWithTheFilesOfEveryPoint) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:40", "--vary", "pna=1e-4:1e-3:50",
                                         "--files", "-j", "2"};
  const Result killed = Sweep(work, With(grid, {"-o", "out"}), "CELLBALANCE_RAISE_AT=commit:1:KILL");
  EXPECT_NE(killed.status, 0);
  const std::uint64_t before = StoredPoints(work / "out/sweep.db");
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 2000u);
  WriteFile(work / "out/files/7/.datap.txt.cellsweep-partial-999999999-a1B2c3", "half");  // a file being written at the kill
  const Result resumed = Sweep(work, {"--resume", "-o", "out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(StoredPoints(work / "out/sweep.db"), 2000u);
  std::set<std::uint64_t> all;
  for (std::uint64_t p = 0; p < 2000; ++p) all.insert(p);
  EXPECT_EQ(PointsWithFiles(work / "out/files"), all);
  EXPECT_FALSE(fs::exists(work / "out/files/7/.datap.txt.cellsweep-partial-999999999-a1B2c3"));
  EXPECT_EQ(Query(work / "out/sweep.db", "SELECT ended, points_run FROM runs ORDER BY run"),
            (std::vector<std::vector<std::string>>{{"NULL", std::to_string(before)},
                                                    {"finished", std::to_string(2000 - before)}}));

  // Told not to: the points run now get no files.
  ASSERT_NE(Sweep(work, With(grid, {"-o", "again"}), "CELLBALANCE_RAISE_AT=commit:1:KILL").status, 0);
  const std::set<std::uint64_t> written = PointsWithFiles(work / "again/files");
  ASSERT_EQ(Sweep(work, {"--resume", "--no-files", "-o", "again"}).status, 0);
  EXPECT_EQ(StoredPoints(work / "again/sweep.db"), 2000u);
  EXPECT_EQ(PointsWithFiles(work / "again/files"), written);

  // A database that records nothing (as an older cellsweep left it).
  ASSERT_NE(Sweep(work, With(grid, {"-o", "old"}), "CELLBALANCE_RAISE_AT=commit:1:KILL").status, 0);
  Query(work / "old/sweep.db", "DROP TABLE settings");
  const Result refused = Sweep(work, {"--resume", "-o", "old"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("old/files exists but old/sweep.db does not say whether the sweep writes files: give --files"),
            std::string::npos)
      << refused.err;
  ASSERT_EQ(Sweep(work, {"--resume", "--files", "-o", "old"}).status, 0);
  EXPECT_EQ(PointsWithFiles(work / "old/files"), all);
}

TEST(SweepStore, SigintAndSigtermCommitWhatRanAndSayHowToGoOn) {
  WorkDir work;
  ASSERT_EQ(Sweep(work, With(kLongGrid, {"-o", "whole"})).status, 0);
  // The signal comes once the first block of points is committed, while
  // the others run.
  for (const auto& [signal, status, name] : {std::tuple{"INT", 130, "SIGINT"}, std::tuple{"TERM", 143, "SIGTERM"}}) {
    SCOPED_TRACE(name);
    const std::string dir = std::string("stopped-") + name;
    Background stopped(work, With(kLongGrid, {"-j", "1", "-o", dir}), std::string("commit:1:") + signal);
    EXPECT_EQ(stopped.Wait(), status);
    const std::uint64_t stored = StoredPoints(work / dir / "sweep.db");
    EXPECT_EQ(stopped.err(), "cellsweep: stopped by " + std::string(name) + " after " + std::to_string(stored) +
                                 " of 40000 points, all of them stored in " + dir + "/sweep.db;\n"
                                 "cellsweep: 'cellsweep --resume -o " + dir + "' runs the other " +
                                 std::to_string(40000 - stored) + "\n");
    EXPECT_FALSE(fs::exists(work / dir / "summary.csv"));
    // Resuming with the whole command line again is the same as without it.
    const Result resumed = Sweep(work, With(kLongGrid, {"--resume", "-o", dir}));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(DumpDatabase(work / dir / "sweep.db"), DumpDatabase(work / "whole/sweep.db"));
    // A finished sweep resumed runs nothing more.
    EXPECT_EQ(Sweep(work, {"--resume", "-o", dir}).status, 0);
    EXPECT_EQ(StoredPoints(work / dir / "sweep.db"), 40000u);
  }
}

TEST(SweepStore, ResumeRefusesAnotherSweep) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:5"};
  ASSERT_EQ(Sweep(work, With(grid, {"-o", "out"})).status, 0);
  WriteFile(work / "other.txt", ReadFile(EXAMPLE_DATAP) + "a note after the data\r\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:6"}, "the design differs: stored 'grid 5', given 'grid 6'"},
      {{"--base", EXAMPLE_DATAP, "--vary", "gamma=0.01:0.05:5"}, "the varied parameters differ: stored beta grid 0.01:0.05:5; given gamma"},
      {{"--base", "other.txt", "--vary", "beta=0.01:0.05:5"}, "the base file differs"},
      {{"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:5", "--shard", "1/2"}, "the shard differs: stored 0/1, given 1/2"},
      {{"--vary", "beta=0.01:0.05:5"}, "cannot read the base file datap.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = Sweep(work, With(With({"--resume"}, c.args), {"-o", "out"}));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Query(work / "out/sweep.db", "SELECT count(*) FROM runs")[0][0], "1");
  }
  Query(work / "out/sweep.db", "UPDATE sweep SET program_version = '0.9.0'");
  Result r = Sweep(work, {"--resume", "-o", "out"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the program version differs: the database was written by 0.9.0, this is "), std::string::npos)
      << r.err;
  r = Sweep(work, {"--resume", "-o", "nothing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("nothing/sweep.db does not exist: there is no sweep to resume"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work / "nothing"));
}

// With the sweep's options, --resume also starts a sweep that has no
// database yet: one command for a shard's first run and for every rerun.
TEST(SweepStore, ResumeWithTheOptionsStartsASweepNotBegun) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:5", "--shard", "1/2"};
  ASSERT_EQ(Sweep(work, With(grid, {"-o", "plain"})).status, 0);
  for (int run = 0; run < 2; ++run) {
    const Result r = Sweep(work, With(grid, {"--resume", "-o", "new"}));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(Query(work / "new/sweep.db", "SELECT ended, points_run FROM runs ORDER BY run"),
            (std::vector<std::vector<std::string>>{{"finished", "2"}, {"finished", "0"}}));
  EXPECT_EQ(DumpDatabase(work / "new/sweep.db"), DumpDatabase(work / "plain/sweep.db"));
}

// Every design gives the same database with one thread, with eight, and
// as three shards merged (the steady states too).
TEST(SweepStore, SameDesignSameDatabaseWithAnyThreadsAndShards) {
  WorkDir work;
  WriteFile(work / "points.csv", "pk,pna\r\n0.02,0.003\r\n0.03,0.004\r\n0.0284,0.00382\r\n");
  const std::vector<std::vector<std::string>> designs = {
      {"--sample", "random:40", "--range", "beta=0.01:0.05", "--range", "pk=0.001:0.1:log", "--seed", "7"},
      {"--sample", "lhs:40", "--range", "beta=0.01:0.05", "--range", "hp=5:30", "--seed", "7"},
      {"--vary", "hp=10,20", "--sample", "sobol:20", "--range", "beta=0.01:0.05", "--range", "inkcc=0:4e-8"},
      {"--vary", "beta=0.02,0.04", "--points", "points.csv", "--steady"},
  };
  int n = 0;
  for (const auto& design : designs) {
    SCOPED_TRACE(design[1]);
    const std::string name = "d" + std::to_string(n++);
    const std::vector<std::string> base = With({"--base", EXAMPLE_DATAP}, design);
    ASSERT_EQ(Sweep(work, With(base, {"-j", "1", "-o", name + "-one"})).status, 0);
    ASSERT_EQ(Sweep(work, With(base, {"-j", "8", "-o", name + "-eight"})).status, 0);
    const std::string one = DumpDatabase(work / (name + "-one/sweep.db"));
    EXPECT_EQ(one, DumpDatabase(work / (name + "-eight/sweep.db")));
    std::vector<std::string> merge = {"merge", name + "-merged"};
    for (int i = 0; i < 3; ++i) {
      const std::string shard = name + "-shard" + std::to_string(i);
      ASSERT_EQ(Sweep(work, With(base, {"--shard", std::to_string(i) + "/3", "-o", shard})).status, 0);
      merge.push_back(shard);
    }
    const Result merged = Sweep(work, merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(DumpDatabase(work / (name + "-merged/sweep.db")), one);
    EXPECT_EQ(ReadFile(work / (name + "-merged/summary.csv")), ReadFile(work / (name + "-one/summary.csv")));
  }
  // The points file's values, crossed with the grid.
  const auto rows = Query(work / "d3-one/sweep.db", "SELECT beta, pk, pna FROM points ORDER BY point");
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[4], Query(work / "d3-one/sweep.db", "SELECT 0.04, 0.03, 0.004")[0]);
  EXPECT_EQ(Query(work / "d3-one/sweep.db", "SELECT count(*) FROM steady_states WHERE steady_outcome = 'steady'"),
            (std::vector<std::vector<std::string>>{{"6"}}));
  EXPECT_EQ(Query(work / "d0-one/sweep.db", "SELECT count(*) FROM steady_states"),
            (std::vector<std::vector<std::string>>{{"0"}}));
}

// A --steady sweep killed after its first commit is resumed by the plain
// --resume with the steady state of every point; --steady is refused on
// the resume of a sweep whose stored points have none.
TEST(SweepStore, KilledSteadySweepResumesWithTheSteadyStateOfEveryPoint) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:40", "--vary",
                                         "pna=1e-4:1e-3:50", "-j", "2"};
  ASSERT_NE(Sweep(work, With(grid, {"--steady", "-o", "out"}), "CELLBALANCE_RAISE_AT=commit:1:KILL").status, 0);
  const std::uint64_t before = StoredPoints(work / "out/sweep.db");
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 2000u);
  const Result resumed = Sweep(work, {"--resume", "-o", "out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(Query(work / "out/sweep.db", "SELECT count(*), sum(steady_outcome = 'steady') FROM steady_states"),
            (std::vector<std::vector<std::string>>{{"2000", "2000"}}));

  ASSERT_NE(Sweep(work, With(grid, {"-o", "plain"}), "CELLBALANCE_RAISE_AT=commit:1:KILL").status, 0);
  const Result refused = Sweep(work, {"--resume", "--steady", "-o", "plain"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--steady: the points stored in plain/sweep.db have no steady states (the sweep was "
                             "started without --steady); start a new sweep with it"),
            std::string::npos)
      << refused.err;
}

TEST(SweepStore, MergeChecksItsInputs) {
  WorkDir work;
  const std::vector<std::string> grid = {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:10"};
  ASSERT_EQ(Sweep(work, With(grid, {"-o", "whole"})).status, 0);
  for (int i : {0, 2}) {
    ASSERT_EQ(Sweep(work, With(grid, {"--shard", std::to_string(i) + "/3", "-o", "s" + std::to_string(i)})).status, 0);
  }
  ASSERT_EQ(Sweep(work, {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:11", "--shard", "1/3", "-o", "alien"}).status,
            0);

  Result r = Sweep(work, {"merge", "m1", "s0", "alien/sweep.db"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cellsweep: alien/sweep.db is not a shard of the sweep of s0/sweep.db: the design differs: stored "
                   "'grid 10', given 'grid 11' (try 'cellsweep --help')\n");
  EXPECT_FALSE(fs::exists(work / "m1"));
  r = Sweep(work, {"merge", "m1", "s0", "s0/sweep.db"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("s0/sweep.db is given twice"), std::string::npos) << r.err;

  // Shard 1/3 missing: points 1, 4, 7.
  r = Sweep(work, {"merge", "m2", "s2", "s0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cellsweep: m2/sweep.db lacks 3 of 10 points (1, 4, 7): missing shards 1/3;\n"
                   "cellsweep: 'cellsweep --resume -o m2' runs them\n");
  // ... and resuming the merged database runs just those.
  const Result resumed = Sweep(work, {"--resume", "-o", "m2"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(DumpDatabase(work / "m2/sweep.db"), DumpDatabase(work / "whole/sweep.db"));
  EXPECT_EQ(Query(work / "m2/sweep.db", "SELECT points_run FROM runs ORDER BY run DESC LIMIT 1")[0][0], "3");

  // Shards of two different counts hold point 0 both: refused, and the
  // merge leaves no database behind (nor its partial file).
  ASSERT_EQ(Sweep(work, With(grid, {"--shard", "0/2", "-o", "h0"})).status, 0);
  r = Sweep(work, {"merge", "m3", "s0", "h0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cellsweep: h0/sweep.db: point 0 is also in another of the databases\n");
  EXPECT_TRUE(fs::is_empty(work / "m3"));
}

// The base file is read once: changed while the sweep is held by its
// hook right after reading it, the database keeps the bytes that ran and
// the points are those of that file.
TEST(SweepStore, TheStoredBaseFileIsTheOneThatRan) {
  WorkDir work;
  WriteFile(work / "base.txt", ReadFile(EXAMPLE_DATAP));
  const std::vector<std::string> grid = {"--base", "base.txt", "--vary", "beta=0.01:0.05:5"};
  ASSERT_EQ(Sweep(work, With(grid, {"-o", "reference"})).status, 0);
  Background sweep(work, With(grid, {"-o", "out"}), "base:0:STOP");
  ASSERT_TRUE(sweep.WaitUntilHalted()) << sweep.err();
  WriteFile(work / "base.txt", sweeptest::kOutcomesBase);
  sweep.Continue(0);
  ASSERT_EQ(sweep.Wait(), 0) << sweep.err();
  EXPECT_EQ(DumpDatabase(work / "out/sweep.db"), DumpDatabase(work / "reference/sweep.db"));
  EXPECT_EQ(ReadFile(work / "out/summary.csv"), ReadFile(work / "reference/summary.csv"));
}

TEST(SweepStore, ShowWritesWhatCellbalanceWrites) {
  WorkDir work;
  WriteFile(work / "base.txt", sweeptest::kOutcomesBase);
  ASSERT_EQ(Sweep(work, sweeptest::OutcomesSweep({"-o", "out"})).status, 0);
  const auto points = Query(work / "out/sweep.db", "SELECT point, outcome, fault_code, records, sodium FROM points");
  std::set<std::string> outcomes;
  for (const auto& row : points) {
    SCOPED_TRACE("point " + row[0]);
    outcomes.insert(row[1]);
    WorkDir run;
    const Result shown = Sweep(run, {"show", (work / "out").string(), row[0]});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string swept = ReadFile(run / "resp.txt");
    EXPECT_EQ(Sweep(run, {"show", (work / "out").string(), row[0], "--resp"}).out, swept);
    EXPECT_EQ(Sweep(run, {"show", (work / "out").string(), row[0], "--datap"}).out, ReadFile(run / "datap.txt"));
    const e2e::ProgramResult simulated = e2e::RunProgram(run);
    EXPECT_EQ(ReadFile(run / "resp.txt"), swept);
    EXPECT_EQ(simulated.status, row[1] == "fault" ? std::stoi(row[2]) : 0);
    // No final state where there is no record, nor for a fault.
    EXPECT_EQ(row[4] == "NULL", row[1] == "fault" || row[3] == "0");
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"complete", "fault", "range-limit", "steady"}));

  Query(work / "out/sweep.db", "UPDATE time_courses SET record_3_sodium = record_3_sodium * 2 WHERE point = 15");
  Result r = Sweep(work, {"show", "out", "15", "--resp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("point 15 of out/sweep.db does not reproduce the stored result: record 3 differs"),
            std::string::npos)
      << r.err;
  r = Sweep(work, {"show", "out", "16"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("point 16 is not in out/sweep.db, which holds 16 points numbered from 0"), std::string::npos)
      << r.err;
}

TEST(SweepStore, ShowReplacesNoFileWithoutForce) {
  // A directory holding a datap.txt (or a resp.txt) keeps it: show says which
  // file exists and how to choose another place; --force replaces both.
  WorkDir work;
  ASSERT_EQ(Sweep(work, {"--base", EXAMPLE_DATAP, "--vary", "beta=0.02,0.04", "-o", "out"}).status, 0);
  for (const char* existing : {"datap.txt", "resp.txt"}) {
    SCOPED_TRACE(existing);
    WorkDir run;
    WriteFile(run / existing, "mine\n");
    const Result refused = Sweep(run, {"show", (work / "out").string(), "1"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(std::string(existing) + " exists; choose another place with -o DIR, or replace it with --force"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(run / existing), "mine\n");
    EXPECT_FALSE(fs::exists(run / (std::string(existing) == "datap.txt" ? "resp.txt" : "datap.txt")));
    const Result forced = Sweep(run, {"show", (work / "out").string(), "1", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadFile(run / "datap.txt").find("mine"), std::string::npos);
    EXPECT_NE(ReadFile(run / "resp.txt").find("OSOR"), std::string::npos);
  }
}

TEST(SweepStore, FullDiskKeepsTheCommittedPointsAndResumeFinishes) {
  WorkDir work;
  ASSERT_EQ(Sweep(work, With(kLongGrid, {"-o", "whole"})).status, 0);
  // 12 MB of the 95 MB the database needs.
  const Result full = Sweep(work, With(kLongGrid, {"-j", "2", "-o", "out"}), "ulimit -f 12000;");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cellsweep: out/sweep.db: "), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("(File too large)"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("'cellsweep --resume -o out' runs the rest"), std::string::npos) << full.err;
  EXPECT_FALSE(fs::exists(work / "out/summary.csv"));
  const std::uint64_t kept = StoredPoints(work / "out/sweep.db");
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 40000u);
  // The run's row says what it committed before the disk was full.
  EXPECT_EQ(Query(work / "out/sweep.db", "SELECT ended, points_run FROM runs"),
            (std::vector<std::vector<std::string>>{{"failed", std::to_string(kept)}}));
  const Result resumed = Sweep(work, {"--resume", "-o", "out"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(DumpDatabase(work / "out/sweep.db"), DumpDatabase(work / "whole/sweep.db"));

  // The summary export fails whole: no file, or the old one.
  WorkDir tight;
  const Result cut = Sweep(tight, {"merge", "again", (work / "whole").string()}, "ulimit -f 95000;");
  if (cut.status != 0) {
    EXPECT_TRUE(!fs::exists(tight / "again/summary.csv") ||
                ReadFile(tight / "again/summary.csv") == ReadFile(work / "whole/summary.csv"));
  }
}

TEST(SweepStore, ASecondSweepIntoALockedDirectoryStopsAtOnce) {
  WorkDir work;
  fs::create_directory(work / "busy");
  const int fd = ::open((work / "busy").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  for (const auto& args : {std::vector<std::string>{"--base", EXAMPLE_DATAP, "-o", "busy"},
                           std::vector<std::string>{"--resume", "-o", "busy"}}) {
    const Result r = Sweep(work, args);
    if (args[0] == "--resume") {
      EXPECT_NE(r.err.find("busy/sweep.db does not exist"), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cellsweep: another sweep is writing into busy (try 'cellsweep --help')\n");
    EXPECT_TRUE(fs::is_empty(work / "busy"));
  }
  // Two sweeps at once into one new directory: one runs (held by its hook
  // after its first commit), the other stops.
  ::close(fd);
  Background first(work, With(kLongGrid, {"-j", "1", "-o", "race"}), "commit:1:STOP");
  ASSERT_TRUE(first.WaitUntilHalted()) << first.err();
  const Result second = Sweep(work, With(kLongGrid, {"-o", "race"}));
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.err, "cellsweep: another sweep is writing into race (try 'cellsweep --help')\n");
  first.Continue(SIGINT);
  EXPECT_EQ(first.Wait(), 130);
}

TEST(SweepStore, RefusesASweepTheDiskCannotHold) {
  WorkDir work;
  const Result r = Sweep(work, {"--base", EXAMPLE_DATAP, "--vary", "beta=0.01:0.05:10000", "--vary",
                                "pk=0.01:0.05:10000", "-o", "huge"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the database of 100000000 points needs about 300.0 GB, and huge has "), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(work / "huge/sweep.db"));
}

// The tables and views of docs/database.md, as (column, type) per
// table: rows "| `name` `name2` | type | ..." under "## Table `NAME`" or
// "## View `NAME`", for the fluxes the rows "| `PREFIX_*` | `pathway`
// ... |", and for time_courses, after `point`, record_R_COLUMN for each
// record R and each column of the view records after `record`.
std::map<std::string, std::vector<std::pair<std::string, std::string>>> DocumentedSchema() {
  const std::string page = ReadFile(DATABASE_PAGE);
  const std::size_t start = 0;
  const std::size_t end = page.size();
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> tables;
  std::string table;
  auto names = [](const std::string& cell) {
    std::vector<std::string> list;
    for (std::size_t at = 0; (at = cell.find('`', at)) != std::string::npos;) {
      const std::size_t close = cell.find('`', at + 1);
      list.push_back(cell.substr(at + 1, close - at - 1));
      at = close + 1;
    }
    return list;
  };
  std::size_t at = start;
  while (at < end) {
    const std::size_t eol = page.find('\n', at);
    const std::string line = page.substr(at, eol - at);
    at = eol + 1;
    if (line.rfind("## Table `", 0) == 0 || line.rfind("## View `", 0) == 0) {
      table = names(line).at(0);
      if (table == "fluxes") tables[table].emplace_back("point", "integer");
      continue;
    }
    if (line.rfind("| `", 0) != 0) continue;
    const std::size_t bar1 = line.find('|', 1), bar2 = line.find('|', bar1 + 1);
    const std::string first = line.substr(1, bar1 - 1), second = line.substr(bar1 + 1, bar2 - bar1 - 1);
    if (table == "fluxes") {
      std::string prefix = names(first).at(0);
      prefix.pop_back();  // the '*'
      for (const std::string& pathway : names(second)) tables[table].emplace_back(prefix + pathway, "real");
    } else {
      const std::string type = second.substr(second.find_first_not_of(' '), second.find_last_not_of(' ') - second.find_first_not_of(' ') + 1);
      for (const std::string& name : names(first)) tables[table].emplace_back(name, type);
    }
  }
  const auto& records = tables.at("records");
  for (int r = 0; r <= 10; ++r) {
    for (std::size_t c = 2; c < records.size(); ++c) {
      tables["time_courses"].emplace_back("record_" + std::to_string(r) + "_" + records[c].first, "real");
    }
  }
  return tables;
}

TEST(SweepStore, TheDatabasePageDescribesEveryTableAndColumn) {
  WorkDir work;
  ASSERT_EQ(Sweep(work, {"--base", EXAMPLE_DATAP, "-o", "out"}).status, 0);
  const fs::path db = work / "out/sweep.db";
  EXPECT_EQ(Query(db, "PRAGMA user_version")[0][0], "4");
  const auto documented = DocumentedSchema();
  std::set<std::string> tables;
  std::set<std::string> views;
  for (const auto& row : Query(db, "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view')")) {
    tables.insert(row[0]);
    if (row[1] == "view") views.insert(row[0]);
  }
  std::set<std::string> described;
  for (const auto& [name, columns] : documented) described.insert(name);
  EXPECT_EQ(tables, described);
  for (const auto& [name, columns] : documented) {
    SCOPED_TRACE(name);
    std::vector<std::pair<std::string, std::string>> actual;
    for (const auto& row : Query(db, "PRAGMA table_info(" + name + ")")) {
      std::string type = row[2];
      for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      actual.emplace_back(row[1], type.empty() ? "real" : type);
    }
    if (views.count(name) != 0) {
      // A view's columns have no declared types: only their names count.
      std::vector<std::string> names, documentedNames;
      for (const auto& column : actual) names.push_back(column.first);
      for (const auto& column : columns) documentedNames.push_back(column.first);
      EXPECT_EQ(names, documentedNames);
      continue;
    }
    EXPECT_EQ(actual, columns);
  }
}

}  // namespace

namespace {

// cellplot reads the database as it reads the summary exported from it.
TEST(SweepStore, SweepPageReadsTheDatabaseAsTheSummary) {
  WorkDir work;
  WriteFile(work / "base.txt", sweeptest::kOutcomesBase);
  ASSERT_EQ(Sweep(work, {"--base", "base.txt", "--vary", "gamma=0,1.5", "--vary", "pk=0:0.0284:5", "-o", "out"}).status, 0);
  const cell::plot::SweepReadResult fromDatabase = cell::plot::ParseSweepSummary(
      cell::sweep::SummaryText(cell::sweep::SweepStore::OpenForReading((work / "out/sweep.db").string())));
  const cell::plot::SweepReadResult fromSummary = cell::plot::ParseSweepSummary(ReadFile(work / "out/summary.csv"));
  ASSERT_TRUE(fromDatabase.summary) << fromDatabase.error;
  ASSERT_TRUE(fromSummary.summary) << fromSummary.error;
  EXPECT_EQ(fromDatabase.summary->parameters, (std::vector<std::string>{"gamma", "pk"}));
  EXPECT_EQ(fromDatabase.summary->parameters, fromSummary.summary->parameters);
  ASSERT_EQ(fromDatabase.summary->points.size(), 10u);
  for (std::size_t p = 0; p < 10; ++p) {
    const auto& a = fromDatabase.summary->points[p];
    const auto& b = fromSummary.summary->points[p];
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.parameters, b.parameters);
    EXPECT_EQ(a.outcome, b.outcome);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.value, b.value);
  }
  EXPECT_FALSE(cell::sweep::IsSqliteFile((work / "base.txt").string()));
  EXPECT_TRUE(cell::sweep::IsSqliteFile((work / "out/sweep.db").string()));
#ifdef CELLPLOT_BIN
  const std::string command = "cd " + Quoted(work.path().string()) + " && " + Quoted(CELLPLOT_BIN) +
                              " --sweep out -o page.png >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(work / "page.png").substr(1, 3), "PNG");
#endif
}

}  // namespace
