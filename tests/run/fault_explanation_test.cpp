// The explanation of a fault stop, on in-memory runs.
#include "run/fault_explanation.h"
#include "run/file_run.h"

#include <gtest/gtest.h>

#include "run/fault_line.h"
#include "run/simulation.h"

namespace {

using namespace cell;

// Every file that can detect an arithmetic fault says what it computes; the
// two whose checks are always located at their callers need not.
TEST(FaultQuantity, DescribesEveryFileThatDetectsFaults) {
  for (int i = 0; i < FaultSourceFileCount; ++i) {
    const std::string file = FaultSourceFiles[i];
    if (file == "src/run/text_io.h" || file == "src/model/real.h") continue;
    EXPECT_FALSE(FaultQuantity(file).empty()) << file;
    EXPECT_EQ(FaultQuantity("/build/tree/" + file), FaultQuantity(file)) << file;
  }
  EXPECT_EQ(FaultQuantity("src/app/cellbalance_main.cpp"), "");
  EXPECT_EQ(FaultQuantity("xsrc/model/rates.cpp"), "");  // a whole path component only
}

TEST(FaultExplanation, InMemoryRunsSayWhereTheFilesAre) {
  RunState run;
  std::string resp;
  RunOutcome outcome = RunSimulationOnBytes(run, "title\r\n1 2 x\r\n", resp);
  EXPECT_EQ(outcome.exitStatus, 106);
  EXPECT_EQ(outcome.explanation, "datap.txt line 2: value 3 (cl0): \"x\" is not a number");
  EXPECT_TRUE(outcome.warnings.empty());

  RunState full;
  RunPlace place;
  const std::string datap =
      "t\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 0.00001 0.00001 "
      "0.00001 2e-8 1e-8 0.0001 20\r\n";
  place.input = datap;
  place.output = &resp;
  place.outputLimit = 100;
  outcome = RunSimulation(full, place);
  EXPECT_EQ(outcome.exitStatus, 101);
  EXPECT_EQ(outcome.explanation,
            "cannot write resp.txt (in memory): the disk took fewer bytes than were written (is it full?)");
}

// A state reused for a second run starts the explanation afresh.
TEST(FaultExplanation, ReusedRunStateStartsAtSetUp) {
  RunState run;
  std::string resp;
  const std::string gammaZero =
      "t\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 0 0.00382 0.0284 0.003 0.0227 0.00001 0.00001 "
      "0.00001 2e-8 1e-8 0.0001 20\r\n";
  EXPECT_EQ(RunSimulationOnBytes(run, gammaZero, resp).exitStatus, 200);
  EXPECT_EQ(run.phase, RunPhase::kInitialState);
  run.model = ModelState{};
  const RunOutcome again = RunSimulationOnBytes(run, "t\r\n100 0 0 0 0 1 50 50 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 1\r\n", resp);
  EXPECT_EQ(again.exitStatus, 200);
  EXPECT_NE(again.explanation.find(", at set-up"), std::string::npos) << again.explanation;
}

}  // namespace
