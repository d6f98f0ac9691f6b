// Protocol runs: cellbalance's records when nothing changes, and changes
// whose effect on the cell has a known direction or value.
#include "protocol/protocol_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "model/parameters.h"
#include "support/errors.h"

namespace cell::protocol {
namespace {

namespace fs = std::filesystem;

ProtocolResult RunText(const std::string& text, const Parameters& base = Parameters::Example()) {
  return RunProtocol(ParseProtocol(text, "p.txt"), base, "p.txt");
}

// The record of `run` at `step`.
const Record& At(const ProtocolResult& run, long step) {
  for (const Record& r : run.result.records) {
    if (r.step == step) return r;
  }
  throw std::out_of_range("no record at step " + std::to_string(step));
}

void ExpectSameRecords(const std::vector<Record>& a, const std::vector<Record>& b, std::size_t count,
                       const std::string& what) {
  ASSERT_GE(a.size(), count) << what;
  ASSERT_GE(b.size(), count) << what;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(RecordValues(a[i]), RecordValues(b[i])) << what << ", record " << i;
    EXPECT_EQ(a[i].step, b[i].step) << what << ", record " << i;
  }
}

// Records every hp steps and no change: cellbalance's table, bit for bit,
// for every end-to-end case the reader accepts (the table ends early when
// steady; a fault or a range limit ends both at the same record).
TEST(RunProtocol, WithoutChangesGivesTheRecordsOfCellbalance) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(E2E_CASES_DIR)) {
    const ParameterReading reading = ReadParameterFile((entry.path() / "datap.txt").string());
    if (!reading.parameters) continue;
    const Parameters& p = *reading.parameters;
    const long hp = static_cast<long>(p.values[kHpIndex]);
    if (hp < 1) continue;
    const Result table = Simulate(p);
    const ProtocolResult run =
        RunText("record every " + TimeOfStep(hp) + "\nend at " + TimeOfStep(10 * hp) + "\n", p);
    const std::string what = entry.path().filename().string();
    if (table.outcome == Outcome::kSteady) {
      ExpectSameRecords(run.result.records, table.records, table.records.size(), what);
    } else {
      EXPECT_EQ(run.result.outcome, table.outcome) << what;
      EXPECT_EQ(run.result.faultCode, table.faultCode) << what;
      ASSERT_EQ(run.result.records.size(), table.records.size()) << what;
      ExpectSameRecords(run.result.records, table.records, table.records.size(), what);
    }
    ++compared;
  }
  EXPECT_GE(compared, 5);
}

TEST(RunProtocol, MediumChangedAtTimeZeroIsABaseFileWithThatMedium) {
  Parameters medium = Parameters::Example();
  medium.Set("na0", 120);
  medium.Set("k0", 20);
  medium.Set("l0", 0);
  const Result base = Simulate(medium, {RecordPlan::Every(7, 700)});
  const ProtocolResult run = RunText("record every 0.7\nat 0 na0 = 120 k0 = 20\nat 0 l0 = 0\nend at 70\n");
  ASSERT_EQ(run.result.records.size(), base.records.size());
  ExpectSameRecords(run.result.records, base.records, base.records.size(), "medium at 0");
  EXPECT_EQ(run.result.final->na, base.final->na);
  EXPECT_EQ(run.result.fluxes, base.fluxes);
}

// The physical checks: a change with a known direction or value.
TEST(RunProtocol, PumpBlockRaisesSodiumLowersPotassiumAndSwellsTheCell) {
  const ProtocolResult run = RunText("record every 10\nat 100 beta = 0\nend at 400\n");
  const Record& before = At(run, 1000);
  const Record& after = At(run, 4000);
  EXPECT_GT(after.na, before.na + 10);
  EXPECT_LT(after.k, before.k - 10);
  EXPECT_GT(after.VA, before.VA);
  EXPECT_GT(At(run, 2000).na, before.na);
}

TEST(RunProtocol, AfterTheWashoutInternalLithiumDecaysTowardsZero) {
  const ProtocolResult run = RunText(
      "record every 5\nat 0 l0 = 10 na0 = 130\nat 300 l0 = 0 na0 = 140\nat 300 record every 0.5\nend at 600\n");
  const double loaded = At(run, 3000).l;
  EXPECT_GT(loaded, 1.0);
  double previous = loaded;
  for (const Record& r : run.result.records) {
    if (r.step <= 3000) continue;
    EXPECT_LT(r.l, previous) << "t = " << r.t;
    EXPECT_GT(r.l, 0.0) << "t = " << r.t;
    previous = r.l;
  }
  EXPECT_LT(previous, 1e-6 * loaded);
}

// A pump half blocked and a doubled potassium channel, then both back: the
// cell returns to the steady state it reaches without them. (A change of
// the medium moves the volume at the next step with the concentrations
// carried over, which changes the anion charge z and so the steady state.)
TEST(RunProtocol, ChangedBackTheCellReturnsToItsSteadyState) {
  const Result plain = Simulate(Parameters::Example(), {RecordPlan::Every(1000, 100'000)});
  const ProtocolResult run = RunText("record every 100\nat 200 beta *= 0.5 pk *= 2\nat 400 beta = 0.039 pk = 0.0284\n"
                                     "end at 10000\n");
  ASSERT_EQ(run.result.outcome, Outcome::kComplete) << run.problem;
  EXPECT_GT(At(run, 4000).na, At(run, 2000).na + 1);  // the change did move the cell
  const Record& a = *run.result.final;
  const Record& b = *plain.final;
  for (const auto& [x, y] : {std::pair{a.na, b.na}, {a.k, b.k}, {a.l, b.l}, {a.cl, b.cl}, {a.VA, b.VA}, {a.U, b.U},
                             {a.z, b.z}}) {
    EXPECT_NEAR(x, y, 1e-9 * std::abs(y));
  }
}

TEST(RunProtocol, RecordsAtTheSpacingAtEveryChangeAndAtTheEnd) {
  const ProtocolResult run = RunText("record every 3\nat 5 pk *= 2\nat 7 record every 0.5\nat 8.2 pk = 0.0284\n"
                                 "end at 9.1\n");
  std::vector<long> steps;
  for (const Record& r : run.result.records) steps.push_back(r.step);
  // The spacing of 0.5 set at 7 keeps its grid (85, 90) across the change at 8.2.
  EXPECT_EQ(steps, (std::vector<long>{0, 30, 50, 60, 70, 75, 80, 82, 85, 90, 91}));
  EXPECT_EQ(run.recordSegments, (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3}));
  ASSERT_EQ(run.segmentEnds.size(), 3u);
  EXPECT_EQ(run.segmentEnds[0].step, 50);
  EXPECT_EQ(run.segmentEnds[1].step, 82);
  EXPECT_EQ(run.segmentEnds[1].fromStep, 50);
  EXPECT_EQ(run.segmentEnds[1].change, "pk *= 2");
  EXPECT_EQ(run.segmentEnds[2].step, 91);
  EXPECT_EQ(run.segmentEnds[2].fluxes, run.result.fluxes);
  EXPECT_EQ(run.endSegment, 3);
}

TEST(Resolve, ScalesTheValueInForceAndRefusesOneThatIsNotFinite) {
  const Schedule s = Resolve(ParseProtocol("at 10 beta *= 0.5\nat 20 beta *= 0.5\nend at 30\n", "p"),
                             Parameters::Example(), "p");
  ASSERT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.events[1].values.at(0).second, 0.039 * 0.5 * 0.5);
  EXPECT_EQ(s.recordEvery, 20);  // hp of the base
  EXPECT_EQ(s.segmentLabels, (std::vector<std::string>{"", "beta *= 0.5", "beta *= 0.5"}));
  const Protocol twice = ParseProtocol("at 10 beta *= 1e300\nat 20 beta *= 1e300\nend at 30\n", "p");
  EXPECT_EQ(cell::testing::ErrorMessage<ProtocolError>([&] { Resolve(twice, Parameters::Example(), "p"); }),
            "p line 2: beta *= 1e+300 gives beta = inf, not a finite number");
}

TEST(RunProtocol, SaysWhenAndInWhichSegmentAFaultStoppedTheRun) {
  const ProtocolResult run = RunText("at 50 gamma = 0\nend at 100\n");
  EXPECT_EQ(run.result.outcome, Outcome::kFault);
  EXPECT_EQ(run.endSegment, 2);
  EXPECT_NE(run.problem.find("the run stopped at t = "), std::string::npos) << run.problem;
  EXPECT_NE(run.problem.find("in segment 2 (from 50, gamma = 0): "), std::string::npos) << run.problem;
  EXPECT_EQ(run.recordSegments.size(), run.result.records.size());
}

}  // namespace
}  // namespace cell::protocol
