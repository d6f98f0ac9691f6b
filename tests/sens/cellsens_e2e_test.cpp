// cellsens end to end: the real program on the shipped example in a
// temporary directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "e2e/program_runner.h"
#include "run/simulate.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::WorkDir;

using Result = e2e::CommandResult;
using e2e::Quoted;

// Runs the real cellsens with cwd as its working directory, so relative names such as "-o study"
// land in the test's temporary directory. The result carries the exit status and the two output
// streams apart, and the tests check all three.
Result RunSens(const WorkDir& cwd, const std::vector<std::string>& args) { return e2e::RunCommand(cwd, CELLSENS_BIN, args); }

// Only text followed by the given end counts as a line: "a\r\nb" gives just "a", and a file ending
// in CR LF yields no extra empty row. The default suits the CSV files; the program's printed text
// is split at "\n".
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\r\n") {
  std::vector<std::string> lines;
  for (std::size_t at = 0, stop; (stop = text.find(end, at)) != std::string::npos; at = stop + end.size()) {
    lines.push_back(text.substr(at, stop - at));
  }
  return lines;
}

// Splits at each comma and keeps empty fields, so "a,,b" gives three and a trailing comma gives a
// last empty one. There is no handling of quotes; the indices files are expected to have none.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t comma = row.find(',', at);
    fields.push_back(row.substr(at, comma - at));
    if (comma == std::string::npos) return fields;
    at = comma + 1;
  }
}

// Counts hidden files too but does not descend into subdirectories, so a leftover temporary file
// beside the results changes the number.
std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// The three-parameter study most tests build on. It names neither a design nor an output
// directory; each test appends those with With.
const std::vector<std::string> kSmallStudy = {"--base", EXAMPLE_DATAP, "--range", "beta=0.02:0.06",
                                              "--range", "pna=0.002:0.006", "--range", "inkcc=1e-9:1e-7:log"};

// Takes the arguments by value, so the shared list stays as it is and each call yields a longer
// copy. Calls can be nested to add options in stages.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A Sobol design of N samples over k parameters takes N x (k + 2) runs, here 64 x 5 = 320.
TEST(CellsensProgram, SobolStudyWritesTableCsvAndPictures) {
  WorkDir cwd;
  const Result r = RunSens(cwd, With(kSmallStudy, {"--design", "sobol:64", "--seed", "3", "-o", "study"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Sobol indices of 3 parameters, N = 64 (320 runs)"), std::string::npos) << r.out;
  // The outputs are the state at t = hp x 10 x 0.1 = 20, and say so.
  EXPECT_NE(r.out.find("sodium (na at t = 20): 64 of 64 samples used, 0 dropped"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("need not be a steady state"), std::string::npos) << r.out;
  for (const char* name : {"sweep.db", "indices.csv", "indices.png", "indices.svg", "indices.pdf"}) {
    EXPECT_TRUE(fs::exists(cwd / "study" / name)) << name;
  }
  const std::vector<std::string> rows = Lines(ReadFile(cwd / "study" / "indices.csv"));
  ASSERT_EQ(rows.size(), 1u + 7 * 3);  // header, 7 default outputs x 3 parameters
  EXPECT_EQ(rows[0], "output,parameter,S1,S1_low,S1_high,ST,ST_low,ST_high,groups,dropped,time_first,time_last");
  std::vector<std::string> outputs;
  // Rows of one output stand together, three at a time, so every third row is enough to read off
  // the order of the outputs.
  for (std::size_t i = 1; i < rows.size(); i += 3) outputs.push_back(Fields(rows[i])[0]);
  EXPECT_EQ(outputs, (std::vector<std::string>{"sodium", "potassium", "lithium", "chloride", "volume_per_anion_x1000",
                                               "potential_mv", "osor"}));
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::vector<std::string> f = Fields(rows[i]);
    ASSERT_EQ(f.size(), 12u) << rows[i];
    // The first and last time of the state the output was taken from; both are the end of the run
    // here.
    EXPECT_EQ(f[10] + "," + f[11], "20,20") << rows[i];
    const double st = std::stod(f[5]), low = std::stod(f[6]), high = std::stod(f[7]);
    EXPECT_LE(low, high) << rows[i];
    EXPECT_GE(st, 0.0) << rows[i];
    EXPECT_EQ(f[8], "64");
    EXPECT_EQ(f[9], "0");
  }
  // Within an output the parameters come by ST, largest first.
  for (std::size_t i = 1; i + 1 < rows.size(); ++i) {
    // The order by ST holds only inside one output, so a pair that straddles two outputs is passed
    // over.
    if (Fields(rows[i])[0] != Fields(rows[i + 1])[0]) continue;
    EXPECT_GE(std::stod(Fields(rows[i])[5]), std::stod(Fields(rows[i + 1])[5])) << rows[i];
  }
  // A PNG file starts with a byte that is not text, followed by the letters PNG.
  EXPECT_EQ(ReadFile(cwd / "study" / "indices.png").substr(1, 3), "PNG");
  EXPECT_EQ(ReadFile(cwd / "study" / "indices.pdf").substr(0, 5), "%PDF-");
}

// A stop request during the analysis, raised by the program's own hook as
// an output's bootstrap begins, ends it with 130 or 143 at once: the runs
// stay stored and no indices file or picture is written. A plain --resume
// then analyses them with the study's own bootstrap count, giving the
// indices of a run that was never stopped.
TEST(CellsensProgram, AStopDuringTheAnalysisEndsItAndAResumeFinishesIt) {
  // The exit statuses follow the shell's convention of 128 plus the signal number: 128 + 2 for
  // SIGINT and 128 + 15 for SIGTERM.
  WorkDir cwd;
  const std::vector<std::string> study = With(kSmallStudy, {"--design", "sobol:64", "--bootstrap", "300"});
  // The unstopped reference. It uses 300 bootstrap rounds, which the later bare --resume is not
  // told; if that fell back on another count, the confidence limits would differ and the file
  // comparison would fail.
  ASSERT_EQ(RunSens(cwd, With(study, {"-o", "whole"})).status, 0);
  // The program is started through env so that the variable is set for this one process and not
  // for the test or its other children.
  std::vector<std::string> args = {"CELLBALANCE_RAISE_AT=analysis:0:INT", CELLSENS_BIN};
  args.insert(args.end(), study.begin(), study.end());
  args.insert(args.end(), {"-o", "s"});
  const Result stopped = e2e::RunCommand(cwd, "/usr/bin/env", args);
  EXPECT_EQ(stopped.status, 130) << stopped.err;
  EXPECT_EQ(stopped.err,
            "cellsens: stopped by SIGINT during the analysis; the runs are all stored in s/sweep.db;\n"
            "cellsens: 'cellsens analyze s' analyses them\n");
  // One entry means that neither a finished file nor a temporary one was left behind by the stop.
  EXPECT_EQ(Entries(cwd / "s"), 1u);  // sweep.db alone
  const Result terminated =
      e2e::RunCommand(cwd, "/usr/bin/env", {"CELLBALANCE_RAISE_AT=analysis:1:TERM", CELLSENS_BIN, "analyze", "s"});
  EXPECT_EQ(terminated.status, 143) << terminated.err;
  EXPECT_EQ(Entries(cwd / "s"), 1u);
  // Plants the remains of an interrupted write under the name pattern of such temporary files. The
  // resume has to clear it away as well as write the real file.
  e2e::WriteFile(cwd / "s/.indices.csv.cellsens-partial-999999999-a1B2c3", "output,");  // a write killed half-way
  const Result resumed = RunSens(cwd, {"--resume", "-o", "s"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_FALSE(fs::exists(cwd / "s/.indices.csv.cellsens-partial-999999999-a1B2c3"));
  EXPECT_EQ(ReadFile(cwd / "s/indices.csv"), ReadFile(cwd / "whole/indices.csv"));
  EXPECT_EQ(resumed.out, RunSens(cwd, {"analyze", "whole"}).out);
}

// With eight jobs the runs finish in no fixed order, so equal files show that neither the stored
// results nor the bootstrap depend on that order. The number in U@4 is a record, as no protocol is
// given.
TEST(CellsensProgram, SameSeedSameResultsWithAnyNumberOfJobs) {
  WorkDir cwd;
  const auto args = With(kSmallStudy, {"--design", "morris:6", "--seed", "9", "--quantity", "na,OSOR,U@4"});
  ASSERT_EQ(RunSens(cwd, With(args, {"-j", "1", "-o", "one"})).status, 0);
  ASSERT_EQ(RunSens(cwd, With(args, {"-j", "8", "-o", "eight"})).status, 0);
  const std::string one = ReadFile(cwd / "one" / "indices.csv");
  EXPECT_EQ(one, ReadFile(cwd / "eight" / "indices.csv"));
  EXPECT_EQ(Lines(one)[0],
            "output,parameter,mu_star,mu_star_low,mu_star_high,sigma,sigma_low,sigma_high,mu,groups,dropped,time_first,"
            "time_last");
  ASSERT_EQ(RunSens(cwd, With(With(kSmallStudy, {"--design", "morris:6", "--seed", "10", "--quantity", "na,OSOR,U@4"}),
                              {"-o", "other"})).status, 0);
  // A different seed must change the file; without this check the equality above would also hold
  // for a program that ignored the seed.
  EXPECT_NE(one, ReadFile(cwd / "other" / "indices.csv"));
}

// With a protocol that changes nothing and records every hp steps, every
// run is cellbalance's, so a quantity at protocol time 20 is the one of
// record 10 and the analysis is the same, bit for bit; a pump block at 10
// changes it. A stored study keeps its protocol: analyze reads @ as a time.
TEST(CellsensProgram, ProtocolRunsNameTheirQuantitiesByProtocolTime) {
  WorkDir cwd;
  e2e::WriteFile(cwd / "plain.txt", "record every 2\nend at 20\n");
  e2e::WriteFile(cwd / "block.txt", "record every 2\nat 10 beta *= 0.1\nend at 20\n");
  const auto study = With(kSmallStudy, {"--design", "morris:4", "--seed", "5"});
  // The example writes a record every 20 steps of 0.1, so record r stands at time 2r: na@10 here
  // is na@20 under the protocol, and k@5 is k@10.
  ASSERT_EQ(RunSens(cwd, With(study, {"--quantity", "na@10,k@5", "-o", "records"})).status, 0);
  const Result plain = RunSens(cwd, With(study, {"--protocol", "plain.txt", "--quantity", "na@20,k@10", "-o", "plain"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::string expected = ReadFile(cwd / "records/indices.csv");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"sodium@10,", "sodium@20,"},
                                 {"potassium@5,", "potassium@10,"}}) {
    // Renames the quantities in the expected file from records to times. The loop searches from
    // the start after each replacement and ends because no new name contains the old one; the
    // comma in the pattern keeps sodium@10 from matching the beginning of a longer number.
    for (std::size_t at; (at = expected.find(from)) != std::string::npos;) expected.replace(at, from.size(), to);
  }
  EXPECT_EQ(ReadFile(cwd / "plain/indices.csv"), expected);

  const Result block = RunSens(cwd, With(study, {"--protocol", "block.txt", "--quantity", "na@20", "-o", "block"}));
  ASSERT_EQ(block.status, 0) << block.err;
  EXPECT_NE(ReadFile(cwd / "block/indices.csv"), ReadFile(cwd / "plain/indices.csv"));
  // No protocol is given on this command line. That 20 is accepted at all shows it is read as a
  // time, since the records stop at 10.
  const Result again = RunSens(cwd, {"analyze", "block", "--quantity", "na@20"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, block.out);
  // Resuming is stricter than analysing: the command names a design, so it must describe the same
  // study, and leaving out the protocol makes it another one.
  const Result resumed = RunSens(cwd, With(study, {"--quantity", "na", "--resume", "-o", "block"}));
  EXPECT_EQ(resumed.status, 2);
  EXPECT_NE(resumed.err.find("the sweep ran a protocol (give it with --protocol)"), std::string::npos) << resumed.err;

  // The protocol records at multiples of 2, so nothing is stored for time 3.05.
  const Result offGrid = RunSens(cwd, With(study, {"--protocol", "block.txt", "--quantity", "na@3.05", "-o", "off"}));
  EXPECT_EQ(offGrid.status, 2);
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // message begins.
  EXPECT_EQ(offGrid.err.rfind("cellsens: --quantity: unknown quantity 'na@3.05'", 0), 0u) << offGrid.err;
  // The same na@20 that was good under a protocol is out of range without one, because the number
  // now means a record.
  const Result noProtocol = RunSens(cwd, With(study, {"--quantity", "na@20", "-o", "none"}));
  EXPECT_EQ(noProtocol.status, 2);
  EXPECT_EQ(noProtocol.err.rfind("cellsens: --quantity sodium@20: the number after @ is a record, 0 to 10", 0), 0u)
      << noProtocol.err;
  // Both commands were refused before they created their output directory.
  EXPECT_FALSE(fs::exists(cwd / "off"));
  EXPECT_FALSE(fs::exists(cwd / "none"));
}

TEST(CellsensProgram, GroupsWithAFailedRunAreDroppedAndCounted) {
  // A negative potassium permeability stops some runs at the range limit;
  // their samples are left out, counted, and more than 5% is a warning.
  WorkDir cwd;
  const Result r = RunSens(cwd, {"--base", EXAMPLE_DATAP, "--range", "pk=-0.01:0.03", "--range", "beta=0.02:0.06",
                                 "--design", "sobol:64", "--quantity", "na", "-o", "study"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> rows = Lines(ReadFile(cwd / "study" / "indices.csv"));
  ASSERT_EQ(rows.size(), 3u);
  const std::string dropped = Fields(rows[1])[9];
  // 5% of 64 is 3.2, so the warning needs at least four dropped samples. The upper bound makes
  // sure that some samples remain to be analysed.
  EXPECT_GT(std::stoi(dropped), 3) << rows[1];
  EXPECT_LT(std::stoi(dropped), 64) << rows[1];
  // The table, the CSV field and the warning must all tell the same count, whatever number of runs
  // failed.
  EXPECT_NE(r.out.find(std::to_string(64 - std::stoi(dropped)) + " of 64 samples used, " + dropped + " dropped"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("cellsens: warning: sodium: " + dropped + " of 64 samples dropped"), std::string::npos) << r.err;
}

TEST(CellsensProgram, AnOutputWithoutValuesHasNoIndices) {
  // The example never reaches low sodium: no sample has the output, and
  // the table, the file and the warning say so instead of showing zeros.
  WorkDir cwd;
  // t_low_na is the short spelling of low_sodium_time, the name that appears in the warning and in
  // the file.
  const Result r = RunSens(cwd, With(kSmallStudy, {"--design", "sobol:16", "--quantity", "t_low_na", "-o", "study"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 of 16 samples used, 16 dropped; no indices"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("warning: low_sodium_time: no indices"), std::string::npos) << r.err;
  for (const std::string& row : Lines(ReadFile(cwd / "study" / "indices.csv"))) {
    if (row.rfind("low_sodium_time,", 0) == 0) {
      // "low_sodium_time," is 16 characters long, so the search starts at the parameter name and
      // finds the comma after it. What remains is six empty index fields, 16 groups, 16 dropped,
      // and two empty times.
      EXPECT_EQ(row.substr(row.find(',', 16)), ",,,,,,,16,16,,") << row;
    }
  }
}

// The steady state is where a long run ends: with records until t = 2,000
// (some 30 relaxation times), the indices of the steady sodium are those
// of the sodium at the last record, to rounding; with the example's t = 20
// they are not. An analysis of a study that found no steady states
// refuses a steady output.
TEST(CellsensProgram, SteadyOutputsRankTheParametersOfTheRestingState) {
  WorkDir cwd;
  cell::Parameters p = cell::Parameters::Example();
  // The last record then stands at 2000 x 10 x 0.1 = 2,000, against 20 in the example.
  p.Set("hp", 2000);
  e2e::WriteFile(cwd / "long.txt", cell::ParameterFileText(p));
  // The list ends with --quantity on purpose: the first argument each call appends becomes its
  // value.
  const std::vector<std::string> ranges = {"--range", "beta=0.02:0.06", "--range", "pna=0.002:0.006",
                                           "--design", "sobol:32", "--seed", "4", "--quantity"};
  // Rows are looked up by output and parameter rather than by position, since their order within
  // an output follows ST and may change from study to study.
  auto indices = [&](const std::string& dir) {
    std::map<std::string, std::vector<std::string>> rows;  // output/parameter -> fields
    for (const std::string& row : Lines(ReadFile(cwd / dir / "indices.csv"))) {
      const std::vector<std::string> f = Fields(row);
      rows[f[0] + "/" + f[1]] = f;
    }
    return rows;
  };
  const Result r = RunSens(cwd, With(With({"--base", "long.txt"}, ranges), {"steady_sodium,sodium", "-o", "long"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("steady_sodium (na at the steady state): 32 of 32 samples used"), std::string::npos) << r.out;
  ASSERT_EQ(RunSens(cwd, With(With({"--base", EXAMPLE_DATAP}, ranges), {"steady_sodium,sodium", "-o", "short"})).status, 0);
  const auto longRun = indices("long"), shortRun = indices("short");
  for (const char* parameter : {"beta", "pna"}) {
    SCOPED_TRACE(parameter);
    const std::vector<std::string>& rest = longRun.at(std::string("steady_sodium/") + parameter);
    for (std::size_t c : {2, 5}) {  // S1, ST
      // A long run only approaches the resting state, so the two agree within a tolerance and not
      // digit for digit.
      EXPECT_NEAR(std::stod(rest[c]), std::stod(longRun.at(std::string("sodium/") + parameter)[c]), 1e-6);
      // hp sets how long the run lasts and has no part in where it comes to rest. The fields are
      // therefore compared as text.
      EXPECT_EQ(rest[c], shortRun.at(std::string("steady_sodium/") + parameter)[c]);  // hp leaves it alone
      // The contrast that gives the first comparison its meaning: at t = 20 the cell is still on
      // its way, and its indices differ by far more than the tolerance.
      EXPECT_GT(std::abs(std::stod(rest[c]) - std::stod(shortRun.at(std::string("sodium/") + parameter)[c])), 1e-3);
    }
  }

  // The stored study analyses its other steady outputs too.
  ASSERT_EQ(RunSens(cwd, {"analyze", "short", "--quantity", "steady_potential_mv,steady_slowest_relaxation_time"}).status, 0);
  // The same study without a steady output, so its database has no steady states to analyse.
  ASSERT_EQ(RunSens(cwd, With(With({"--base", EXAMPLE_DATAP}, ranges), {"sodium", "-o", "plain"})).status, 0);
  const Result refused = RunSens(cwd, {"analyze", "plain", "--quantity", "steady_sodium"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("steady_sodium: the runs of plain/sweep.db have no steady states (the study ran without a "
                             "steady_ output); run a new study with it"),
            std::string::npos)
      << refused.err;
}

TEST(CellsensProgram, BadInputIsOneLineExitTwoNothingWritten) {
  const std::vector<std::string> base = {"--base", EXAMPLE_DATAP};
  // Each case spoils one thing while --base stays good. Some sit just past a limit: na@11 asks for
  // one record more than the last, and the ranges marked log start at zero or below, where there
  // is no logarithm.
  const std::vector<std::vector<std::string>> cases = {
      {"--range", "nope=1:2", "--design", "sobol:16"},
      {"--range", "hp=1:20", "--design", "sobol:16"},
      {"--range", "beta=0.06:0.02", "--design", "sobol:16"},
      {"--range", "beta=0.02:0.02", "--design", "sobol:16"},
      {"--range", "beta=0:0.06:log", "--design", "sobol:16"},
      {"--range", "beta=-1:0.06:log", "--design", "sobol:16"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:8"},
      {"--range", "beta=0.02:0.06", "--design", "morris:2"},
      {"--range", "beta=0.02:0.06", "--design", "morris:10:5"},
      {"--range", "beta=0.02:0.06", "--design", "lhs:100"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:16", "--quantity", "volumes"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:16", "--quantity", "na@11"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:16", "--quantity", "net.na.pump"},
      {"--range", "beta=0.02:0.06"},
      {"--design", "sobol:16"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:16", "--frobnicate"},
      {"--range", "all=1", "--design", "sobol:16"},
      {"--range", "beta=0.02:0.06", "--design", "sobol:100000000"},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so the count of zero entries below speaks for this command
    // alone.
    WorkDir cwd;
    const Result r = RunSens(cwd, With(With(base, c), {"-o", "study"}));
    std::string shown;
    for (const auto& a : c) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown << r.err;
    EXPECT_EQ(r.out, "") << shown;
    // Exactly one newline: the message is a single line, with no usage text after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << r.err;
    EXPECT_EQ(r.err.rfind("cellsens: ", 0), 0u) << shown << r.err;
    // Not even the output directory may be created for a command that is refused.
    EXPECT_EQ(Entries(cwd.path()), 0u) << shown;
  }
  // An existing, non-empty DIR is refused the same way and left alone.
  WorkDir cwd;
  fs::create_directory(cwd / "study");
  e2e::WriteFile(cwd / "study" / "notes.txt", "keep");
  const Result r = RunSens(cwd, With(kSmallStudy, {"--design", "sobol:16", "-o", "study"}));
  EXPECT_EQ(r.status, 2);
  // The only entry is still the note that was there before.
  EXPECT_EQ(Entries(cwd / "study"), 1u);
}

// The counterpart of RunSens for cellsweep, which the tests need to merge shards and to make a
// sweep that is not a cellsens study.
Result RunSweepTool(const WorkDir& cwd, const std::vector<std::string>& args) {
  return e2e::RunCommand(cwd, CELLSWEEP_BIN, args);
}

// The design is split into three shards, each run by its own command, and only the merged database
// is analysed. The result must match the undivided study byte for byte, so neither the split nor
// the number of jobs may influence it.
TEST(CellsensProgram, ShardsMergedAndAnalysedGiveTheWholeStudy) {
  WorkDir cwd;
  const auto study = With(kSmallStudy, {"--design", "sobol:32", "--quantity", "na,OSOR,net.k.nkcc,k@3"});
  ASSERT_EQ(RunSens(cwd, With(study, {"-o", "whole"})).status, 0);
  for (const char* shard : {"0", "1", "2"}) {
    const Result r = RunSens(cwd, With(study, {"--shard", std::string(shard) + "/3", "-j", "2", "-o", std::string("part") + shard}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // a shard alone is not analysed
    // The message points the user to the next step, which belongs to the other program.
    EXPECT_NE(r.err.find("cellsweep merge"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(cwd / (std::string("part") + shard) / "indices.csv"));
  }
  // One shard is not the study.
  const Result early = RunSens(cwd, {"analyze", "part1"});
  EXPECT_EQ(early.status, 2);
  EXPECT_NE(early.err.find("shard 1/3"), std::string::npos) << early.err;
  ASSERT_EQ(RunSweepTool(cwd, {"merge", "merged", "part0", "part1", "part2"}).status, 0);
  const Result analysed = RunSens(cwd, {"analyze", "merged", "--quantity", "na,OSOR,net.k.nkcc,k@3"});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  // The quantities are given in the same order as for the whole study, so the two files can be
  // compared as they are.
  EXPECT_EQ(ReadFile(cwd / "merged" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
  EXPECT_TRUE(fs::exists(cwd / "merged" / "indices.png"));
}

TEST(CellsensProgram, AStudyKilledMidwayResumesToTheSameIndices) {
  WorkDir cwd;
  // 1024 x 5 = 5,120 runs, enough that the kill after the first committed block leaves most of the
  // work undone.
  const auto study = With(kSmallStudy, {"--design", "sobol:1024", "--quantity", "na,U"});
  ASSERT_EQ(RunSens(cwd, With(study, {"-o", "whole"})).status, 0);
  // Killed without warning while it runs: the program's own hook raises
  // SIGKILL once its first block of runs is committed.
  std::vector<std::string> args = {"CELLBALANCE_RAISE_AT=commit:1:KILL", CELLSENS_BIN};
  args.insert(args.end(), study.begin(), study.end());
  args.insert(args.end(), {"-j", "1", "-o", "killed"});
  const Result killed = e2e::RunCommand(cwd, "/usr/bin/env", args);
  ASSERT_NE(killed.status, 0);
  // These conditions place the kill between the first stored runs and the analysis; if they did
  // not hold, the steps below would test nothing.
  ASSERT_TRUE(fs::exists(cwd / "killed" / "sweep.db"));
  ASSERT_FALSE(fs::exists(cwd / "killed" / "indices.csv"));
  // Not yet a study to analyse.
  const Result early = RunSens(cwd, {"analyze", "killed"});
  EXPECT_EQ(early.status, 2);
  // The refusal names the option that completes the study.
  EXPECT_NE(early.err.find("--resume"), std::string::npos) << early.err;
  // The same command with --resume goes on from wherever the kill came.
  const Result resumed = RunSens(cwd, With(study, {"--resume", "-o", "killed"}));
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(ReadFile(cwd / "killed" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
  // analyze on the resumed database: the same again, and the same table.
  fs::remove(cwd / "killed" / "indices.csv");
  const Result analysed = RunSens(cwd, {"analyze", "killed", "--quantity", "na,U"});
  ASSERT_EQ(analysed.status, 0) << analysed.err;
  // The printed table is the same whether the command made the last runs itself or only read them.
  EXPECT_EQ(analysed.out, resumed.out);
  // And once more from the database alone: nothing left to run.
  const Result again = RunSens(cwd, {"--resume", "-o", "killed", "--quantity", "na,U"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, resumed.out);
  EXPECT_EQ(ReadFile(cwd / "killed" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
}

// With the full design on the command line, --resume serves for a first start, for a continuation
// and for a finished study. The design is compared with the stored one, so a changed command
// cannot mix two studies in one database.
TEST(CellsensProgram, ResumeWithTheDesignStartsOrContinuesOnlyThatStudy) {
  // The idiom of a requeued cluster task: the same command each time.
  WorkDir cwd;
  const auto study = With(kSmallStudy, {"--design", "sobol:16", "--quantity", "na"});
  ASSERT_EQ(RunSens(cwd, With(study, {"-o", "whole"})).status, 0);
  const Result first = RunSens(cwd, With(study, {"--resume", "-o", "again"}));  // nothing there yet: starts it
  ASSERT_EQ(first.status, 0) << first.err;
  const Result second = RunSens(cwd, With(study, {"--resume", "-o", "again"}));  // all stored: analyses only
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(ReadFile(cwd / "again" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
  // Another study into the same DIR is refused, saying what differs.
  const Result other = RunSens(cwd, With(With(kSmallStudy, {"--design", "sobol:32"}), {"--resume", "-o", "again"}));
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("cannot resume"), std::string::npos) << other.err;
  EXPECT_EQ(std::count(other.err.begin(), other.err.end(), '\n'), 1) << other.err;
  // Half a design is not enough.
  EXPECT_EQ(RunSens(cwd, {"--resume", "--design", "sobol:16", "-o", "again"}).status, 2);
  // A database stopped while it was being made holds nothing: analyze and
  // a bare --resume say so, --resume with the design makes it anew.
  fs::create_directory(cwd / "unmade");
  // An empty file stands for a database whose making was cut short before anything was stored in
  // it.
  e2e::WriteFile(cwd / "unmade" / "sweep.db", "");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"analyze", "unmade"},
                                               std::vector<std::string>{"--resume", "-o", "unmade"}}) {
    const Result r = RunSens(cwd, args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.err.find("holds no study yet"), std::string::npos) << r.err;
  }
  // Here the command carries the design, so the empty file is no obstacle, and the result equals
  // that of an ordinary start.
  ASSERT_EQ(RunSens(cwd, With(study, {"--resume", "-o", "unmade"})).status, 0);
  EXPECT_EQ(ReadFile(cwd / "unmade" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
}

// indices.csv belongs to the first analysis. One with other quantities writes beside it under a
// name formed from its outputs, so that it replaces nothing, and says so on standard error.
TEST(CellsensProgram, AnalyzeOfOtherQuantitiesKeepsTheEarlierIndicesAndSaysWhereTheNewAre) {
  WorkDir cwd;
  ASSERT_EQ(RunSens(cwd, With(kSmallStudy, {"--design", "sobol:16", "--quantity", "na,OSOR", "-o", "s"})).status, 0);
  const std::string first = ReadFile(cwd / "s" / "indices.csv");
  const Result other = RunSens(cwd, {"analyze", "s", "--quantity", "k,U"});
  ASSERT_EQ(other.status, 0) << other.err;
  // Compared by content, not merely by presence: the earlier file must be unchanged.
  EXPECT_EQ(ReadFile(cwd / "s" / "indices.csv"), first);
  EXPECT_NE(ReadFile(cwd / "s" / "indices-potassium-potential_mv.csv"), first);
  for (const char* picture : {"indices.png", "indices-potassium-potential_mv.png", "indices-potassium-potential_mv.svg",
                              "indices-potassium-potential_mv.pdf"}) {
    EXPECT_TRUE(fs::exists(cwd / "s" / picture)) << picture;
  }
  EXPECT_NE(other.err.find("s/indices.csv holds other indices and is kept; these are in "
                           "s/indices-potassium-potential_mv.csv, .png, .svg and .pdf beside it"),
            std::string::npos)
      << other.err;
  // The same quantities again: the same indices, in indices.csv, silently.
  const Result same = RunSens(cwd, {"analyze", "s", "--quantity", "sodium,osor"});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.err.find("holds other indices"), std::string::npos) << same.err;
  EXPECT_EQ(ReadFile(cwd / "s" / "indices.csv"), first);
}

// The tasks of a job array share one command line and one -o; the environment alone tells them
// apart. With a first task of 0 and a count of 2, task 1 takes the second shard and writes to
// shard-0001-of-0002.
TEST(CellsensProgram, SlurmArrayTasksWriteTheirShardsUnderOneDirectory) {
  WorkDir cwd;
  const auto study = With(kSmallStudy, {"--design", "sobol:16", "--quantity", "na,OSOR"});
  ASSERT_EQ(RunSens(cwd, With(study, {"-o", "whole"})).status, 0);
  for (const char* task : {"0", "1"}) {
    // Started through the shell because the command needs a change of directory and variables of
    // its own. The paths are quoted in case they contain blanks.
    const std::string command = "cd " + Quoted(cwd.path().string()) + " && SLURM_ARRAY_TASK_ID=" + task +
                                " SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_COUNT=2 " + Quoted(CELLSENS_BIN) +
                                " --base " + Quoted(EXAMPLE_DATAP) +
                                " --range beta=0.02:0.06 --range pna=0.002:0.006 --range inkcc=1e-9:1e-7:log"
                                " --design sobol:16 --quantity na,OSOR --shard slurm --resume -o array >/dev/null 2>&1";
    // The output is discarded, so the exit status is all that is checked here; the files are
    // looked at after both tasks.
    ASSERT_EQ(std::system(command.c_str()), 0) << task;
  }
  ASSERT_TRUE(fs::exists(cwd / "array" / "shard-0000-of-0002" / "sweep.db"));
  ASSERT_TRUE(fs::exists(cwd / "array" / "shard-0001-of-0002" / "sweep.db"));
  ASSERT_EQ(RunSweepTool(cwd, {"merge", "merged", "array/shard-0000-of-0002", "array/shard-0001-of-0002"}).status, 0);
  ASSERT_EQ(RunSens(cwd, {"analyze", "merged", "--quantity", "na,OSOR"}).status, 0);
  EXPECT_EQ(ReadFile(cwd / "merged" / "indices.csv"), ReadFile(cwd / "whole" / "indices.csv"));
  // Outside a job array there is no such shard.
  const Result outside = RunSens(cwd, With(study, {"--shard", "slurm", "-o", "nowhere"}));
  // Without the variables there is no shard number to take, and the message names the one that is
  // needed.
  EXPECT_EQ(outside.status, 2);
  EXPECT_NE(outside.err.find("SLURM_ARRAY_TASK_ID"), std::string::npos) << outside.err;
}

TEST(CellsensProgram, AnalyzeAndResumeRefuseWhatIsNoStudy) {
  WorkDir cwd;
  // A sound cellsweep database: it opens and has runs in it, but no cellsens design belongs to
  // them.
  ASSERT_EQ(RunSweepTool(cwd, {"--base", EXAMPLE_DATAP, "--vary", "beta=0.02:0.06:3", "-o", "grid"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The last three commands are refused because of their options. grid is no study in those cases
  // either, yet the message is about the option.
  const std::vector<Case> cases = {
      {{"analyze", "grid"}, "holds no cellsens study"},
      {{"--resume", "-o", "grid"}, "holds no cellsens study"},
      {{"analyze", "nowhere"}, "does not exist"},
      {{"--resume", "-o", "nowhere"}, "does not exist"},
      {{"analyze", "grid", "--design", "sobol:16"}, "analyze reads the design"},
      {{"--resume", "-o", "grid", "--range", "beta=1:2"}, "--resume takes the design"},
      {{"analyze", "grid", "--shard", "0/2"}, "analyze reads the design"},
  };
  for (const Case& c : cases) {
    const Result r = RunSens(cwd, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A refused command leaves the existing sweep without an indices file and does not create the
  // directory that was named by mistake.
  EXPECT_FALSE(fs::exists(cwd / "grid" / "indices.csv"));
  EXPECT_FALSE(fs::exists(cwd / "nowhere"));
}

TEST(CellsensProgram, TheExampleOfItsPageShowsWhatTheProgramPrints) {
  // The table of docs/sensitivity.md is the program's output, line for line.
  const std::string readme = ReadFile(SENSITIVITY_PAGE);
  const std::string command = "build/cellsens --base examples/datap.txt --range all=2 --design sobol:1024 -o transport";
  // The page must show the command exactly, indented by four spaces as a code block.
  ASSERT_NE(readme.find("    " + command + "\n"), std::string::npos);
  // The first table line is part of the search text, so other fenced blocks on the page are not
  // taken for this one.
  const std::size_t start = readme.find("```\nSobol indices of 12 parameters");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = readme.find("```", start + 3);
  // Skips the three backquotes and their line end, and stops in front of the closing fence.
  const std::vector<std::string> shown = Lines(readme.substr(start + 4, end - start - 4), "\n");
  WorkDir cwd;
  // The page names the example by its path in the source tree. The test runs in a temporary
  // directory and passes the file's location instead.
  const Result r = RunSens(cwd, {"--base", EXAMPLE_DATAP, "--range", "all=2", "--design", "sobol:1024", "-o", "transport"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> printed = Lines(r.out, "\n");
  // Guards against an empty excerpt, with which the loop below would pass without comparing
  // anything.
  ASSERT_GT(shown.size(), 10u);
  for (const std::string& line : shown) {
    if (line.empty()) continue;
    // Each line of the page has to occur somewhere in the output. The order is not checked, and
    // the program may print lines the page leaves out.
    EXPECT_NE(std::find(printed.begin(), printed.end(), line), printed.end()) << line;
  }
}

TEST(CellsensProgram, HelpAndVersion) {
  WorkDir cwd;
  const Result help = RunSens(cwd, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: cellsens"), std::string::npos);
  EXPECT_NE(help.out.find("Examples:"), std::string::npos);
  const Result version = RunSens(cwd, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("cellsens (cellbalance) ", 0), 0u);
}

}  // namespace

namespace {

// The old spellings of cellsens and cellsweep still work: the same files as
// the new spelling, and one line on standard error naming the new one.
TEST(OldSpellings, WorkAndNameTheNewSpellingInOneLine) {
  // Pairs two command lines that must produce the same result file, together with the beginning of
  // the note expected for the old one.
  struct Case {
    bool sweep;  // cellsweep, else cellsens
    std::vector<std::string> now, old;
    const char* result;  // the file compared
    const char* note;
  };
  const std::vector<std::string> sweepBase = {"--base", EXAMPLE_DATAP, "--range", "beta=0.02:0.06", "--seed", "4"};
  const std::vector<std::string> sensBase = With(kSmallStudy, {"--seed", "4"});
  // The third pair uses other names for the quantities as well as the old option, so both
  // differences have to vanish in the file.
  const Case cases[] = {
      {true, With(sweepBase, {"--design", "lhs:12"}), With(sweepBase, {"--sample", "lhs:12"}), "summary.csv",
       "cellsweep: --sample KIND:N is now --design KIND:N"},
      {false, With(sensBase, {"--design", "sobol:16"}), With(sensBase, {"--method", "sobol:16"}), "indices.csv",
       "cellsens: --method is now --design"},
      {false, With(sensBase, {"--design", "sobol:16", "--quantity", "sodium,net_sodium_channel"}),
       With(sensBase, {"--design", "sobol:16", "--output", "na,net.na.channel"}), "indices.csv",
       "cellsens: --output NAME (the quantities) is now --quantity NAME"},
  };
  for (const Case& c : cases) {
    WorkDir cwd;
    // Appends the directory to its own copy of the arguments and sends them to the program the
    // case is for.
    auto run = [&](std::vector<std::string> args, const char* dir) {
      args.insert(args.end(), {"-o", dir});
      return c.sweep ? RunSweepTool(cwd, args) : RunSens(cwd, args);
    };
    const Result now = run(c.now, "now");
    ASSERT_EQ(now.status, 0) << now.err;
    // The new spelling is silent, so the single line counted below comes from the old one alone.
    EXPECT_EQ(now.err, "");
    const Result old = run(c.old, "old");
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(old.err.rfind(c.note, 0), 0u) << old.err;
    EXPECT_EQ(std::count(old.err.begin(), old.err.end(), '\n'), 1) << old.err;
    EXPECT_EQ(ReadFile(cwd / "now" / c.result), ReadFile(cwd / "old" / c.result)) << c.note;
  }
  // --dir, the old spelling of -o.
  WorkDir cwd;
  const Result dir = RunSens(cwd, With(sensBase, {"--design", "sobol:16", "--dir", "study"}));
  ASSERT_EQ(dir.status, 0) << dir.err;
  EXPECT_EQ(dir.err, "cellsens: --dir is now -o or --output; the old spelling still works for now\n");
  EXPECT_TRUE(fs::exists(cwd / "study/indices.csv"));
}

// -j follows one rule in every program: a whole number from 1 to 4096.
TEST(OneVocabulary, EveryProgramReadsMinusJByOneRule) {
  // 0 and 4097 lie just outside the range; the others are negative, not a number, and not whole.
  for (const char* j : {"0", "4097", "-2", "x", "1.5"}) {
    WorkDir cwd;
    const std::string message = std::string("-j needs a whole number from 1 to 4096, not '") + j + "'";
    // Nothing to vary is given here, yet the message must be the one about -j.
    const Result sweep = RunSweepTool(cwd, {"--base", EXAMPLE_DATAP, "-j", j, "-o", "out"});
    EXPECT_EQ(sweep.status, 2);
    EXPECT_NE(sweep.err.find("cellsweep: " + message), std::string::npos) << sweep.err;
    const Result sens = RunSens(cwd, With(kSmallStudy, {"--design", "sobol:16", "-j", j, "-o", "out"}));
    EXPECT_EQ(sens.status, 2);
    EXPECT_NE(sens.err.find("cellsens: " + message), std::string::npos) << sens.err;
    // Both programs were told to write to the same directory, so its absence clears the two of
    // them at once.
    EXPECT_FALSE(fs::exists(cwd / "out"));
  }
}

}  // namespace
