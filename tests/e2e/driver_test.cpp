// The simulation driver's edge cases, run by the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Splits at CR LF and drops whatever follows the last one: "a\r\n\r\nb" gives "a" and "". A lone
// LF stays inside its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// What one run left behind, copied out of its directory, which is gone by the time a test looks at
// it.
struct Outcome {
  e2e::ProgramResult result;
  std::vector<std::string> lines;
};

// Runs a stored case of this suite. resp.txt has to be read before the return, because the WorkDir
// removes it; a run without resp.txt gives no lines.
Outcome RunCase(const std::string& name) {
  e2e::WorkDir dir;
  fs::copy_file(fs::path(E2E_OWN_CASES_DIR) / name / "datap.txt", dir / "datap.txt");
  Outcome run{e2e::RunProgram(dir), {}};
  run.lines = Lines(dir.Resp().value_or(""));
  return run;
}

// The same for a string of 24 values, which ParameterFile wraps in a title and a closing line.
Outcome RunValues(const std::string& values) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile(values));
  Outcome run{e2e::RunProgram(dir), {}};
  run.lines = Lines(dir.Resp().value_or(""));
  return run;
}

// Record lines: long lines that start with a blank, other than the header.
int RecordLines(const Outcome& run) {
  // The length is tested first, so line[0] is never read from an empty line. It also leaves out
  // the RANGE LIMIT lines, and the records of an empty medium, which have only 94 characters.
  int n = 0;
  for (const auto& line : run.lines)
    if (line.size() >= 100 && line.rfind("     t", 0) != 0 && line[0] == ' ') ++n;
  return n;
}

// The first 23 values, ending in a blank so that a test can append hp as the 24th.
const std::string kTypical =
    "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
    "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 ";

TEST(Driver, ShippedExampleGivesTheTypicalCellsResult) {
  e2e::WorkDir dir;
  fs::copy_file(fs::path(EXAMPLES_DIR) / "datap.txt", dir / "datap.txt");
  const auto result = e2e::RunProgram(dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.console, "");
  EXPECT_EQ(*dir.Resp(), e2e::ReadFile(fs::path(E2E_CASES_DIR) / "plaus-000" / "resp.txt"));
}

// -32768 is the lowest hp the program accepts. Two lines precede the table's records, so record 0
// is at index 2 and its copy at index 3.
TEST(Driver, HpBelowOneRepeatsRecordZeroOnceThenStops) {
  for (const char* hp : {"0", "-3", "-32768"}) {
    Outcome run = RunValues(kTypical + hp);
    EXPECT_EQ(run.result.status, 0);
    ASSERT_EQ(RecordLines(run), 2) << hp;
    EXPECT_EQ(run.lines[2], run.lines[3]);
  }
}

// Records 0 to 10 take the indexes 2 to 12, so lines[12] is the last one, with the time 20 in its
// first six characters.
TEST(Driver, RunWithoutSteadyStateWritesElevenRecords) {
  Outcome run = RunValues(kTypical + "20");
  EXPECT_EQ(RecordLines(run), 11);
  EXPECT_EQ(run.lines[12].substr(0, 6), "    20");
}

// Records 0 to 2 are at the indexes 2 to 4; the empty line at 5 shows that no further record
// follows.
TEST(Driver, SteadyStateAfterRecordTwoEndsTheTable) {
  Outcome run = RunCase("driver-steady-after-record-2");
  EXPECT_EQ(RecordLines(run), 3);
  EXPECT_EQ(run.lines[4].substr(0, 6), "   600");
  EXPECT_EQ(run.lines[5], "");
}

// Ten records fill the indexes 2 to 11, and the messages follow at 12. The two RANGE LIMIT lines
// differ by one leading blank, so they are not interchangeable.
TEST(Driver, RangeLimitInAStepKeepsTheRecordsBeforeIt) {
  Outcome run = RunCase("driver-range-limit-in-step");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(RecordLines(run), 10);
  EXPECT_EQ(run.lines[12], "        RANGE LIMIT");
  EXPECT_EQ(run.lines[13], "***************unach=   0.195 ukon=   0.208");
  EXPECT_EQ(run.lines[14], "       RANGE LIMIT");
  EXPECT_EQ(run.lines[15], "");
  EXPECT_EQ(run.lines.back().substr(0, 18), "*            OSOR ");
}

// Values 14 to 17, the four permeabilities, are 0, so the limit is met before any record is
// written. The message stands at index 2, where record 0 would be, and the 20 lines of the report
// begin at index 4.
TEST(Driver, RangeLimitAtTheStartGoesStraightToACompleteReport) {
  Outcome run = RunValues("140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0 0 0 0 "
                      "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.console, "");
  ASSERT_EQ(run.lines.size(), 3u + 1 + 20);
  EXPECT_EQ(run.lines[2], "       RANGE LIMIT");
  EXPECT_EQ(run.lines[4].substr(0, 15), "*           na0");
}

TEST(Driver, LowSodiumAtExactlyTheThresholdInTheFirstStep) {
  Outcome run = RunCase("driver-low-sodium-at-threshold");
  EXPECT_EQ(run.lines.back(), "LOW SODIUM  t=   0.0000  na=   0.0100");
}

// Checks the stored expected file and does not run the program: the event must be the last line
// and occur exactly once.
TEST(Driver, OnlyTheFirstLowSodiumEventIsReported) {
  const std::string resp = e2e::ReadFile(fs::path(E2E_CASES_DIR) / "edge-low-sodium" / "resp.txt");
  const auto lines = Lines(resp);
  EXPECT_EQ(lines.back(), "LOW SODIUM  t=  12.3000  na=   0.0097");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("LOW SODIUM", 0) == 0; }), 1);
}

TEST(Mends, CellWithoutLithiumInALithiumMediumRunsToTheEnd) {
  Outcome run = RunCase("mend-no-lithium-inside");
  EXPECT_EQ(run.result.status, 0);
  // This message takes index 0 and moves everything down by one, so record 0 is at index 3 here.
  EXPECT_EQ(run.lines[0], "BAD INITIAL DATA");
  // Record 0: mul is the mark "0", right after muk.
  EXPECT_EQ(run.lines[3].substr(50, 22), "  -76.2   46.80   17.8");
  EXPECT_EQ(RecordLines(run), 11);
}

// A full record has 118 characters. Here it is 24 shorter, because four "0" marks from column 50
// on stand in place of the potentials.
TEST(Mends, EmptyMediumHasNoPotentialColumnsAndNoOsor) {
  Outcome run = RunCase("mend-empty-medium");
  EXPECT_EQ(run.lines[2].size(), 118u - 24);
  EXPECT_EQ(run.lines[2].substr(50, 4), "0000");
  EXPECT_EQ(run.lines.back(), "*            OSOR      n/a");
}

// Like the low sodium check, this reads a stored result and starts no program.
TEST(Mends, PotassiumFreeMediumWritesOsorNotAvailable) {
  const auto lines = Lines(e2e::ReadFile(fs::path(E2E_CASES_DIR) / "edge-k0-zero" / "resp.txt"));
  EXPECT_EQ(lines.back(), "*            OSOR      n/a");
}

}  // namespace
