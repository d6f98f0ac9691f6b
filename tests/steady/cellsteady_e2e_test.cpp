// cellsteady end to end: the real program in a temporary directory.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/csv.h"
#include "base/shortest_text.h"
#include "e2e/program_runner.h"
#include "run/simulate.h"
#include "steady/steady_columns.h"
#include "steady/steady_report.h"
#include "steady/steady_state.h"

namespace {

using e2e::ReadFile;
using e2e::RunCommand;
using e2e::WorkDir;
using e2e::WriteFile;

// The name matters: cellsteady takes its parameters from datap.txt in the working directory when
// no --base is given, and most tests here rely on that.
void WriteParameters(const WorkDir& dir, const cell::Parameters& p) {
  WriteFile(dir / "datap.txt", cell::ParameterFileText(p));
}

// The column of `name` in CSV rows, as text.
std::vector<std::string> Column(const std::vector<std::vector<std::string>>& rows, const std::string& name) {
  // Row 0 is the header and is left out of the result, so index 0 is the first data row. An
  // unknown name fails the test without stopping it and gives an empty vector; a data row too
  // short for the column throws from at().
  std::vector<std::string> out;
  std::size_t column = 0;
  while (column < rows.at(0).size() && rows[0][column] != name) ++column;
  EXPECT_LT(column, rows[0].size()) << name;
  for (std::size_t i = 1; i < rows.size() && column < rows[0].size(); ++i) out.push_back(rows[i].at(column));
  return out;
}

TEST(CellSteady, WritesTheExampleCellsSteadyState) {
  WorkDir dir;
  WriteParameters(dir, cell::Parameters::Example());
  const e2e::CommandResult r = RunCommand(dir, CELLSTEADY_BIN, {"-o", "rest"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("-53.2699 mV"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("stable; slowest relaxation time 29.31"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the Euler step of 0.1 is stable here"), std::string::npos) << r.out;

  // steady.csv holds the library's numbers, digit for digit.
  const cell::steady::SteadyState s = cell::steady::FindSteadyState(cell::Parameters::Example());
  const auto rows = cell::SplitCsvRows(ReadFile(dir / "rest" / "steady.csv"));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), rows[1].size());
  EXPECT_EQ(Column(rows, "outcome")[0], "steady");
  // The comparison is exact, so the text in the file must read back to the very same double.
  // Rounding to a fixed number of decimals on output would break it.
  EXPECT_EQ(std::stod(Column(rows, "steady_sodium")[0]), s.state.na.v);
  EXPECT_EQ(std::stod(Column(rows, "eigenvalue_1_re")[0]), s.stability.eigenvalues[0].real());
  EXPECT_EQ(std::stod(Column(rows, "net_sodium_channel")[0]), s.fluxes[0][0][2]);
  const std::string json = ReadFile(dir / "rest" / "steady.json");
  EXPECT_NE(json.find("\"outcome\": \"steady\""), std::string::npos);
  // Only the leading digits are matched here, as JSON text; the CSV checks above carry the exact
  // comparison.
  EXPECT_NE(json.find("\"slowest_relaxation_time\": 29.3"), std::string::npos);
}

TEST(CellSteady, FollowsABranchIntoBranchCsv) {
  WorkDir dir;
  WriteParameters(dir, cell::Parameters::Example());
  const e2e::CommandResult r = RunCommand(dir, CELLSTEADY_BIN, {"--base", "datap.txt", "--continue", "beta=0.01:0.1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Branch in beta from 0.01 to 0.1: "), std::string::npos) << r.out;
  const auto rows = cell::SplitCsvRows(ReadFile(dir / "branch.csv"));
  ASSERT_GE(rows.size(), 10u);
  // The first column is named after the parameter that is followed, so its header changes with
  // --continue.
  EXPECT_EQ(rows[0][0], "beta");
  const std::vector<std::string> beta = Column(rows, "beta"), point = Column(rows, "point");
  EXPECT_EQ(point.front(), "start");
  EXPECT_EQ(point.back(), "end");
  // Both ends are compared as text: the branch has to start and stop on the values asked for, not
  // a rounding error or a part of a step beside them.
  EXPECT_EQ(beta.front(), "0.01");
  EXPECT_EQ(beta.back(), "0.1");
  // Strictly rising values mean that this branch neither turns back nor writes a point twice.
  for (std::size_t i = 1; i < beta.size(); ++i) EXPECT_GT(std::stod(beta[i]), std::stod(beta[i - 1]));
}

// The three statuses stand for different things: 0 for a finished search, even one that finds no
// steady state; 1 when the model itself cannot be evaluated; 2 for a wrong command line or an
// unreadable base file.
TEST(CellSteady, OutcomesAndExitStatuses) {
  // With no potassium outside and both pump constants at zero, the cell loses its potassium, so
  // the search ends with a reason and not with a state.
  cell::Parameters leak = cell::Parameters::Example();
  for (const char* name : {"k0", "beta", "alpha"}) leak.Set(name, 0.0);
  // Without any channel no potential can balance the current, which is an error and not an
  // outcome.
  cell::Parameters noChannel = cell::Parameters::Example();
  for (const char* name : {"pna", "pk", "pl", "pcl"}) noChannel.Set(name, 0.0);
  struct Case {
    const char* name;
    cell::Parameters p;
    std::vector<std::string> arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {"no steady state", leak, {}, 0, "no steady state found: potassium runs out", ""},
      {"no potential", noChannel, {}, 1, "", "cellsteady: no potential in -6.5..0.2 balances the current"},
      {"missing base", leak, {"--base", "nothing.txt"}, 2, "", "cellsteady: cannot read the base file nothing.txt: fault 002, file not found"},
      {"initial-state parameter", leak, {"--continue", "naInit=1:2"}, 2, "", "naInit sets the initial state"},
      {"unknown parameter", leak, {"--continue", "bta=1:2"}, 2, "", "did you mean beta"},
      {"no range", leak, {"--continue", "k0=1"}, 2, "", "--continue needs NAME=FROM:TO"},
      {"unknown option", leak, {"--steady"}, 2, "", "unknown option --steady"},
  };
  for (const Case& c : cases) {
    // Each case gets a new directory: a steady.json left by an earlier case would spoil the check
    // that a failed run writes none.
    WorkDir dir;
    WriteParameters(dir, c.p);
    const e2e::CommandResult r = RunCommand(dir, CELLSTEADY_BIN, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    // A search without a result still writes its file, with the outcome "none", so a reader of
    // steady.json need not look at the exit status.
    if (c.status == 0) {
      EXPECT_NE(ReadFile(dir / "steady.json").find("\"outcome\": \"none\""), std::string::npos) << c.name;
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir / "steady.json")) << c.name;
    }
  }
}

TEST(CellSteady, ReplacesFilesOnlyWithForce) {
  WorkDir dir;
  WriteParameters(dir, cell::Parameters::Example());
  ASSERT_EQ(RunCommand(dir, CELLSTEADY_BIN, {}).status, 0);
  // The marker text shows whether a later run has touched the file; a second result for the same
  // cell could look just like the first.
  WriteFile(dir / "steady.json", "mine");
  const e2e::CommandResult again = RunCommand(dir, CELLSTEADY_BIN, {});
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("./steady.json and ./steady.csv exists; choose another place with -o DIR, or replace it "
                           "with --force"),
            std::string::npos)
      << again.err;
  // The refusal has to come before anything is written, so the marker is still there.
  EXPECT_EQ(ReadFile(dir / "steady.json"), "mine");
  EXPECT_EQ(RunCommand(dir, CELLSTEADY_BIN, {"--force"}).status, 0);
  EXPECT_NE(ReadFile(dir / "steady.json").find("\"outcome\": \"steady\""), std::string::npos);
}

TEST(CellSteady, HelpShowsExamples) {
  // There is no datap.txt in this directory, so the help must not depend on readable parameters.
  WorkDir dir;
  const e2e::CommandResult r = RunCommand(dir, CELLSTEADY_BIN, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Examples:\n  cellsteady --base examples/datap.txt -o rest\n"), std::string::npos);
}

}  // namespace

#ifdef CELLPLOT_BIN
namespace {

// A branch with a fold: stable up to it, unstable after (what the
// continuation test's fold system gives), in cellsteady's columns.
std::string FoldBranchCsv() {
  // The header takes its names from SteadyValueNames(), while each row below writes seven values.
  // If the number of names changes, the loop over q has to change with it, or the later columns
  // shift.
  std::string csv = "k0";
  for (const std::string& name : cell::steady::SteadyValueNames()) csv += "," + name;
  csv += ",eigenvalue_1_re,eigenvalue_1_im,stable,euler_step_stable,point\n";
  // The parameter falls to the fold at 0 and rises again, so each value but 0 occurs twice, once
  // on each half of the branch.
  const double ps[] = {1.0, 0.5, 0.1, 0.0, 0.1, 0.5, 1.0};
  for (int i = 0; i < 7; ++i) {
    // y is the root of p, positive up to the fold and negative after it: 1 at i = 0, about 0.71 at
    // i = 1, 0 at i = 3 and -1 at i = 6.
    const double y = (i <= 3 ? 1.0 : -1.0) * std::sqrt(ps[i]);
    const char* point = i == 0 ? "start" : i == 3 ? "fold" : i == 6 ? "end" : "regular";
    csv += cell::ShortestText(ps[i]);
    // The offset 10 + q keeps the columns apart: the first runs from 11 through 10 at the fold to
    // 9, the second from 12 through 11 to 10.
    for (int q = 0; q < 7; ++q) csv += "," + cell::ShortestText(10.0 + q + y);
    // The eigenvalue -2y goes from -2 at the start to 2 at the end. The fold itself, where it is
    // zero, counts as not stable, hence i < 3.
    csv += std::string(",") + cell::ShortestText(-2.0 * y) + ",0," + (i < 3 ? "1" : "0") + ",1," + point + "\n";
  }
  return csv;
}

TEST(CellSteady, BranchPicturesThroughCellplot) {
  WorkDir dir;
  WriteParameters(dir, cell::Parameters::Example());
  // This range of k0 gives a branch without a fold, so the drawing of a fold is tried on the table
  // written by hand below.
  ASSERT_EQ(RunCommand(dir, CELLSTEADY_BIN, {"--continue", "k0=1:20"}).status, 0);
  const e2e::CommandResult drawn = RunCommand(dir, CELLPLOT_BIN, {"--branch", "branch.csv", "-o", "branch.png"});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  // These four bytes open every PNG file, so the check needs no image decoder.
  EXPECT_TRUE(ReadFile(dir / "branch.png").starts_with("\x89PNG"));

  WriteFile(dir / "fold.csv", FoldBranchCsv());
  const e2e::CommandResult fold = RunCommand(dir, CELLPLOT_BIN, {"--branch", "fold.csv", "-o", "fold.svg"});
  EXPECT_EQ(fold.status, 0) << fold.err;
  EXPECT_NE(ReadFile(dir / "fold.svg").find("<svg"), std::string::npos);

  // The table is well formed but lacks a column the picture needs. The program has to name that
  // column and leave no image behind.
  WriteFile(dir / "bad.csv", "k0,steady_sodium\n1,2\n");
  const e2e::CommandResult bad = RunCommand(dir, CELLPLOT_BIN, {"--branch", "bad.csv", "-o", "bad.png"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("no column steady_potential_mv"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
}

}  // namespace
#endif
