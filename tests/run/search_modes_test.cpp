// Whole runs with the fast and with the literal potential search: the same
// resp.txt, exit status and fault, for the worked runs and for random
// parameter files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../support/files.h"
#include "run/file_run.h"
#include "run/simulation.h"

namespace cell {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

// The console line without its code location.
std::string WithoutLocation(const std::string& line) {
  // Replaces both groups of four hex digits, so lines that differ only in the location compare
  // equal. A line without such a location comes back unchanged.
  return std::regex_replace(line, std::regex("at [0-9A-F]{4}:[0-9A-F]{4}"), "at ????:????");
}

struct RunResult {
  RunOutcome outcome;
  std::string resp;
  std::uint64_t evaluations = 0;
};

// Each call has its own RunState, so neither the state nor the evaluation count of one run can
// leak into the next. The count is copied out because the state ends with the call.
RunResult RunInMemory(const std::string& datap, PotentialSearchMode mode) {
  RunResult r;
  RunState state;
  r.outcome = RunSimulation(state, RunPlace{.input = datap, .output = &r.resp}, mode);
  r.evaluations = state.rootFinder.evaluations;
  return r;
}

std::vector<fs::path> WorkedRuns() {
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::directory_iterator(E2E_CASES_DIR)) dirs.push_back(entry.path());
  // directory_iterator gives entries in no specified order; sorting keeps the order of the runs
  // the same everywhere.
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(SearchModes, EveryWorkedRunGivesTheExpectedFilesInBothModes) {
  const std::vector<fs::path> dirs = WorkedRuns();
  // Without this, an empty directory would let the loop below pass with nothing checked.
  ASSERT_GE(dirs.size(), 10u);
  for (const fs::path& dir : dirs) {
    SCOPED_TRACE(dir.filename().string());
    const std::string datap = ReadFile(dir / "datap.txt");
    const RunResult literal = RunInMemory(datap, PotentialSearchMode::kLiteral);
    const RunResult fast = RunInMemory(datap, PotentialSearchMode::kFast);
    // Fast is held against literal first, then fast alone against the stored files, which ties
    // both modes to them.
    EXPECT_EQ(fast.resp, literal.resp);
    EXPECT_EQ(fast.outcome.exitStatus, literal.outcome.exitStatus);
    EXPECT_EQ(WithoutLocation(fast.outcome.consoleLine), WithoutLocation(literal.outcome.consoleLine));
    EXPECT_EQ(std::to_string(fast.outcome.exitStatus) + "\n", ReadFile(dir / "status"));
    EXPECT_EQ(WithoutLocation(fast.outcome.consoleLine), WithoutLocation(ReadFile(dir / "stdout")));
    // A case may come without resp.txt; its output is then only compared between the two modes.
    if (fs::exists(dir / "resp.txt")) {
      EXPECT_EQ(fast.resp, ReadFile(dir / "resp.txt"));
    }
  }
}

using Rng = std::mt19937_64;

// The state lives in rng, not in the distribution made here. The standard does not fix how the
// numbers are derived, so the same seed may give other values with another standard library.
double Uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

// The example cell with every value scaled by a random factor within
// `spread` decades either way, some values 0, and a random hp.
std::string RandomParameterFile(Rng& rng, double spread) {
  // In file order, without hp, which is added at the end. The index counts from 0, so kv is 5 and
  // gamma is 12.
  const double example[23] = {140,    5.8,    116,   1.0,    48.2,  1,     38,    158,
                              0.5,    48,     0.05,  0.039,  1.5,   0.00382, 0.0284, 0.003,
                              0.0227, 0.00001, 0.00001, 0.00001, 2e-8, 1e-8, 0.0001};
  std::ostringstream text;
  text.precision(9);
  text << "random cell\r\n";
  for (int i = 0; i < 23; ++i) {
    double x = example[i];
    if (i == 5) {
      // Kept near 1 because kv multiplies all the initial concentrations at once.
      x = Uniform(rng, 0.8, 1.2);  // kv
    } else if (i == 12) {
      // About one file in ten gets exactly 1, a value the range draw would hardly ever hit.
      x = Uniform(rng, 0.0, 1.0) < 0.1 ? 1.0 : Uniform(rng, 1.0, 3.0);  // gamma
    } else if (Uniform(rng, 0.0, 1.0) < 0.05) {
      x = 0.0;
    } else {
      // A spread of 0.5 gives factors from about 0.32 to 3.2, a spread of 2 from 0.01 to 100.
      x *= std::pow(10.0, Uniform(rng, -spread, spread));
    }
    // Six values to a line. The last one, index 22, is followed by a blank, and the line end
    // written after the loop puts hp on its own line.
    text << x << (i % 6 == 5 ? "\r\n" : " ");
  }
  text << "\r\n" << std::uniform_int_distribution<int>(-2, 60)(rng) << "\r\nend of parameters\r\n";
  return text.str();
}

TEST(SearchModes, RandomRunsGiveTheSameFilesInBothModes) {
  Rng rng(99);
  int runs = 0, faults = 0;
  std::uint64_t literalEvaluations = 0, fastEvaluations = 0;
  for (int i = 0; i < 150; ++i) {
    // Every third file uses the wide spread, which gives more extreme cells.
    const std::string datap = RandomParameterFile(rng, i % 3 == 2 ? 2.0 : 0.5);
    const RunResult literal = RunInMemory(datap, PotentialSearchMode::kLiteral);
    const RunResult fast = RunInMemory(datap, PotentialSearchMode::kFast);
    ++runs;
    if (literal.outcome.exitStatus != 0) ++faults;
    literalEvaluations += literal.evaluations;
    fastEvaluations += fast.evaluations;
    const bool same = fast.resp == literal.resp && fast.outcome.exitStatus == literal.outcome.exitStatus &&
                      WithoutLocation(fast.outcome.consoleLine) == WithoutLocation(literal.outcome.consoleLine);
    EXPECT_TRUE(same) << "datap.txt:\n" << datap << "\nliteral status " << literal.outcome.exitStatus
                      << " resp:\n" << literal.resp << "\nfast status " << fast.outcome.exitStatus << " resp:\n"
                      << fast.resp;
    // Stops at the first difference, so the log holds one parameter file to reproduce it with.
    if (!same) break;
  }
  EXPECT_EQ(runs, 150);
  // Makes sure that the comparison also covered runs that end in a fault.
  EXPECT_GT(faults, 0);
  // Fast must need less than a tenth of the evaluations over all runs together; a single run may
  // need more. Multiplying avoids the rounding of an integer division.
  EXPECT_LT(fastEvaluations * 10, literalEvaluations);
}

// The fast mode's code compiled for AVX2 (what kFast takes on this machine)
// against the same code compiled for every x86-64 processor: the same
// resp.txt, exit status, console line and evaluations on the worked runs,
// the fuzzer's corpus and random cells, including cells that fault.
TEST(SearchModes, BothInstructionSetsGiveTheSameRuns) {
  if (BestInstructionSet() != InstructionSet::kAvx2) GTEST_SKIP() << "this processor has no AVX2";
  std::vector<std::string> files;
  for (const fs::path& dir : WorkedRuns()) files.push_back(ReadFile(dir / "datap.txt"));
  // Corpus files are taken as they are. One that cannot be read as parameters is still a usable
  // case, since both runs must then fail alike.
  for (const auto& entry : fs::directory_iterator(FUZZ_CORPUS_DIR)) files.push_back(ReadFile(entry.path()));
  Rng rng(7);
  for (int i = 0; i < 300; ++i) files.push_back(RandomParameterFile(rng, i % 3 == 2 ? 2.0 : 0.5));
  int faults = 0;
  for (const std::string& datap : files) {
    const RunResult avx2 = RunInMemory(datap, PotentialSearchMode::kFast);
    const RunResult baseline = RunInMemory(datap, PotentialSearchMode::kFastBaseline);
    if (avx2.outcome.exitStatus != 0) ++faults;
    // Stricter than the comparison with the literal search: the code location in the console line
    // and the number of evaluations must match too.
    const bool same = avx2.resp == baseline.resp && avx2.outcome.exitStatus == baseline.outcome.exitStatus &&
                      avx2.outcome.consoleLine == baseline.outcome.consoleLine &&
                      avx2.evaluations == baseline.evaluations;
    EXPECT_TRUE(same) << "datap.txt:\n" << datap << "\nAVX2 status " << avx2.outcome.exitStatus << " resp:\n"
                      << avx2.resp << "\nbaseline status " << baseline.outcome.exitStatus << " resp:\n"
                      << baseline.resp;
    if (!same) break;
  }
  EXPECT_GT(faults, 0);
}

}  // namespace
}  // namespace cell
