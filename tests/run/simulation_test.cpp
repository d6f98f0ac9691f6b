// The driver in-process: Euler steps, the low-sodium event, whole runs.
#include "run/simulation.h"
#include "run/file_run.h"

#include <gtest/gtest.h>

#include "../support/test_states.h"

namespace cell {
namespace {

// Builds the starting point the EulerStep tests share: a run holding a copy of the given state, a
// step of 0.1, and output directed into *resp. Text collects in the buffer of run.files first, so
// a test that compares resp has to close the output before it looks.
RunState WithState(const ModelState& s, std::string* resp) {
  RunState run;
  run.model = s;
  run.model.dt = 0.1;
  CreateOutputMemory(run.files, resp);
  return run;
}

// Sodium at the threshold with no sodium transport: lithium channels only,
// at their equilibrium, so na stays exactly 0.01.
ModelState SodiumAtThreshold() {
  // The medium sums to 140 + 5.8 + 116 + 1 + 48.2 = 311 and the contents to 0.01 + 158 + 1 + 48 =
  // 207.01, so the difference that a step stores in AV stays well above zero. With l0 equal to l,
  // lithium has no gradient either.
  ModelState s;
  s.na0 = 140; s.k0 = 5.8; s.cl0 = 116; s.l0 = 1; s.B0 = 48.2;
  s.na = 0.01; s.k = 158; s.l = 1; s.cl = 48;
  s.pl = 1; s.gamma = 1; s.A = 1;
  return s;
}

// Pins two edges of the event. The comparison includes the threshold itself, and the time stored
// is the one before the step advances it: 2.5, not 2.6.
TEST(EulerStep, LowSodiumAtExactlyTheThresholdIsRecordedWithTheStartTime) {
  std::string resp;
  RunState run = WithState(SodiumAtThreshold(), &resp);
  run.model.t = 2.5;
  ASSERT_EQ(EulerStep(run), StepOutcome::kStepped);
  EXPECT_EQ(run.model.na.v, 0.01);
  EXPECT_EQ(run.model.lowNaFlag, 1);
  EXPECT_EQ(run.model.tLow.v, 2.5);
  EXPECT_EQ(run.model.naLow.v, 0.01);
  EXPECT_EQ(run.model.t.v, 2.5 + 0.1);
}

// na stands at the threshold here too, so only the flag set beforehand keeps the event from being
// stored again. The preset 0.005 differs from the 0.01 that a second event would write, which
// makes an overwrite visible.
TEST(EulerStep, OnlyTheFirstLowSodiumEventIsKept) {
  std::string resp;
  RunState run = WithState(SodiumAtThreshold(), &resp);
  run.model.lowNaFlag = 1;
  run.model.tLow = 7.0;
  run.model.naLow = 0.005;
  EulerStep(run);
  EXPECT_EQ(run.model.tLow.v, 7.0);
  EXPECT_EQ(run.model.naLow.v, 0.005);
}

// The step leaves the rates it used in prna, prk, prl and prcl, so each new content can be
// recomputed from the saved copy and the stored rate. The comparisons are exact: even a change in
// the order of the arithmetic may fail them.
TEST(EulerStep, AdvancesWithTheRatesOfTheStateBeforeTheStep) {
  std::string resp;
  RunState run = WithState(testing::TypicalCell(), &resp);
  const ModelState before = run.model;
  ASSERT_EQ(EulerStep(run), StepOutcome::kStepped);
  const ModelState& s = run.model;
  EXPECT_EQ(s.na.v, before.na.v + 0.1 * s.prna.v);
  EXPECT_EQ(s.k.v, before.k.v + 0.1 * s.prk.v);
  EXPECT_EQ(s.l.v, before.l.v + 0.1 * s.prl.v);
  EXPECT_EQ(s.cl.v, before.cl.v + 0.1 * s.prcl.v);
  // AV comes from the contents after the update, not before it. The terms are added in this order
  // because floating-point sums depend on it.
  EXPECT_EQ(s.AV.v, s.k0.v + s.na0.v + s.cl0.v + s.l0.v + s.B0.v - s.k.v - s.na.v - s.cl.v - s.l.v);
  EXPECT_EQ(s.VA.v, 1.0 / s.AV.v);
  EXPECT_EQ(s.t.v, 0.1);
  EXPECT_NE(s.z.v, 0.0);
}

// When the search finds no zero of the current, the step gives up before it stores rates, contents
// or time. What remains is the range flag and the messages in the output, and the caller learns of
// it from the returned kRangeLimit.
TEST(EulerStep, RangeLimitChangesNothingButTheSearch) {
  std::string resp;
  ModelState s = testing::TypicalCell();
  s.pna = s.pk = s.pl = s.pcl = 0.0;  // pumps alone: no zero of the current
  RunState run = WithState(s, &resp);
  EXPECT_EQ(EulerStep(run), StepOutcome::kRangeLimit);
  EXPECT_EQ(run.model.na.v, s.na.v);
  EXPECT_EQ(run.model.t.v, 0.0);
  EXPECT_EQ(run.model.prna.v, 0.0);
  EXPECT_TRUE(run.model.rangeFlag);
  // The messages may still wait in the buffer; closing brings them into resp.
  CloseOutput(run.files);
  EXPECT_EQ(resp, "        RANGE LIMIT\r\n***************unach=   0.195 ukon=   0.208\r\n       RANGE LIMIT\r\n");
}

TEST(RunSimulation, InMemoryRunEqualsTheRunOfTheSameFile) {
  const std::string datap =
      "t\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
      "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20\r\n";
  std::string resp;
  RunState run;
  RunPlace place;
  place.input = datap;
  place.output = &resp;
  // This overload leaves the final model in run, which lets the test look at the record counter;
  // the one taking only the place returns just the outcome.
  RunOutcome outcome = RunSimulation(run, place);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.consoleLine, "");
  EXPECT_EQ(resp.size(), 3218u);
  // Records 0 to 10 are written, and the counter ends one past the last of them.
  EXPECT_EQ(run.model.rec, 11);
  // A second, independent run in the same process gives the same bytes.
  std::string again;
  place.output = &again;
  EXPECT_EQ(RunSimulation(place).exitStatus, 0);
  EXPECT_EQ(again, resp);
}

// The input has a title line but no numbers, so the first number read meets the end of the data.
// That counts as an invalid number, and its code 106 becomes the exit status.
TEST(RunSimulation, FaultOutcomeCarriesCodeAndConsoleLine) {
  std::string resp;
  RunPlace place;
  const std::string datap = "title only\r\n";
  place.input = datap;
  place.output = &resp;
  RunOutcome outcome = RunSimulation(place);
  EXPECT_EQ(outcome.exitStatus, kInvalidNumber);
  // The 21 characters compared end just after "at "; what follows is left open, apart from the
  // closing full stop and line end checked next.
  EXPECT_EQ(outcome.consoleLine.substr(0, 21), "Runtime error 106 at ");
  EXPECT_EQ(outcome.consoleLine.substr(outcome.consoleLine.size() - 3), ".\r\n");
}

// Remembers what it was shown; says stop after step `stopAfter`.
class StepLog final : public StepObserver {
 public:
  // Steps are numbered from 0, so the default of -1 matches none of them and the log lets the run
  // go to its end.
  explicit StepLog(long stopAfter = -1) : stopAfter_(stopAfter) {}
  bool Observe(const ModelState& s, long step) override {
    steps.push_back(step);
    na.push_back(s.na.v);
    U.push_back(s.U.v);
    // False asks the run to stop. The step is logged first, so the one that stops the run is the
    // last entry.
    return step != stopAfter_;
  }
  std::vector<long> steps;
  std::vector<double> na, U;

 private:
  long stopAfter_;
};

TEST(RunSimulation, AnObserverSeesEveryStepAndChangesNoByte) {
  const std::string datap =
      "t\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
      "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20\r\n";
  std::string plain, observed;
  RunState plainRun, observedRun;
  ASSERT_EQ(RunSimulationOnBytes(plainRun, datap, plain).exitStatus, 0);
  StepLog log;
  ASSERT_EQ(RunSimulationOnBytes(observedRun, datap, observed, PotentialSearchMode::kFast, &log).exitStatus, 0);
  EXPECT_EQ(observed, plain);
  // 200 steps plus the state before the first one make 201 calls. The assertion also guards the
  // indexing below, which reaches entry 200.
  ASSERT_EQ(log.steps.size(), 201u);
  for (std::size_t i = 0; i < log.steps.size(); ++i) EXPECT_EQ(log.steps[i], static_cast<long>(i));
  // The states at the records are the records' states.
  const Result numbers = Simulate(*ReadParameters(datap).parameters);
  ASSERT_EQ(numbers.records.size(), 11u);
  for (std::size_t r = 0; r <= 10; ++r) {
    // A record falls on every 20th step, so record 3 is compared with log entry 60. Simulate
    // returns numbers rather than printed text, which allows exact equality.
    EXPECT_EQ(log.na[20 * r], numbers.records[r].na) << r;
    EXPECT_EQ(log.U[20 * r], numbers.records[r].U) << r;
  }
}

TEST(RunSimulation, AnObserverCanEndTheTimeCourse) {
  const std::string datap =
      "t\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
      "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20\r\n";
  // (stop after step, records written): a stop at a record's step comes
  // before that record is written.
  const std::pair<long, int> cases[] = {{0, 1}, {7, 1}, {40, 2}, {45, 3}};
  // Records fall on steps 0, 20, 40 and so on. Stopping at 45 leaves records 0, 1 and 2; stopping
  // at 40 leaves only two, as record 2 is not yet out. Step 0 is the exception: its record is
  // there even when the run stops at once.
  for (const auto& [stop, records] : cases) {
    std::string resp;
    RunState run;
    StepLog log(stop);
    // A stop by the observer is a normal end, so the exit status stays 0.
    ASSERT_EQ(RunSimulationOnBytes(run, datap, resp, PotentialSearchMode::kFast, &log).exitStatus, 0);
    EXPECT_EQ(log.steps.back(), stop);
    EXPECT_EQ(run.model.rec, records) << stop;
    EXPECT_NE(resp.find("OSOR"), std::string::npos);  // the closing report follows
  }
}

}  // namespace
}  // namespace cell
