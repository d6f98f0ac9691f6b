// The library's runs: parameters as numbers give what cellbalance gives for
// the same parameter file, bit for bit and byte for byte; record plans; a
// run continued with changed parameters.
#include "run/simulate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>

#include "model/model_state.h"
#include "run/file_run.h"
#include "support/errors.h"
#include "../support/files.h"

namespace cell {
namespace {

namespace fs = std::filesystem;

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

void ExpectSameRecord(const Record& a, const Record& b, const std::string& where) {
  EXPECT_EQ(a.step, b.step) << where;
  const double x[] = {a.t, a.U, a.na, a.k, a.l, a.cl, a.VA, a.z, a.prna, a.prk, a.prl, a.prcl};
  const double y[] = {b.t, b.U, b.na, b.k, b.l, b.cl, b.VA, b.z, b.prna, b.prk, b.prl, b.prcl};
  for (std::size_t i = 0; i < std::size(x); ++i) EXPECT_TRUE(SameBits(x[i], y[i])) << where << " value " << i;
}

// Every number of two Results, bit for bit.
void ExpectSameNumbers(const Result& a, const Result& b, const std::string& what) {
  EXPECT_EQ(a.outcome, b.outcome) << what;
  EXPECT_EQ(a.faultCode, b.faultCode) << what;
  EXPECT_EQ(a.consoleLine, b.consoleLine) << what;
  EXPECT_EQ(a.explanation, b.explanation) << what;
  EXPECT_EQ(a.warnings, b.warnings) << what;
  EXPECT_EQ(a.badInitialData, b.badInitialData) << what;
  EXPECT_EQ(a.steps, b.steps) << what;
  EXPECT_TRUE(SameBits(a.time, b.time)) << what;
  ASSERT_EQ(a.records.size(), b.records.size()) << what;
  for (std::size_t r = 0; r < a.records.size(); ++r) ExpectSameRecord(a.records[r], b.records[r], what + " record " + std::to_string(r));
  ASSERT_EQ(a.final.has_value(), b.final.has_value()) << what;
  if (a.final) ExpectSameRecord(*a.final, *b.final, what + " final");
  ASSERT_EQ(a.fluxes.has_value(), b.fluxes.has_value()) << what;
  if (a.fluxes) {
    for (std::size_t t = 0; t < kFluxTableCount; ++t) {
      for (std::size_t i = 0; i < kIonCount; ++i) {
        for (std::size_t p = 0; p < kPathwayCount; ++p) {
          EXPECT_TRUE(SameBits((*a.fluxes)[t][i][p], (*b.fluxes)[t][i][p])) << what << " " << FluxCellName(t, i, p);
        }
      }
    }
  }
  ASSERT_EQ(a.osor.has_value(), b.osor.has_value()) << what;
  if (a.osor) {
    EXPECT_TRUE(SameBits(*a.osor, *b.osor)) << what;
  }
  ASSERT_EQ(a.lowSodium.has_value(), b.lowSodium.has_value()) << what;
  if (a.lowSodium) {
    EXPECT_TRUE(SameBits(a.lowSodium->t, b.lowSodium->t) && SameBits(a.lowSodium->na, b.lowSodium->na)) << what;
  }
}

// A parameter file's bytes: the run of the file (cellbalance's, in memory)
// and the run of its parameters as numbers give the same resp.txt, console
// line, words and warnings; the numbers do not depend on whether the text
// is made; and the parameters written as a file and read back run to the
// same numbers.
// Gives the outcome of the run (kFault also where the reading faulted).
Outcome CheckParity(const std::string& what, const std::string& datap) {
  SCOPED_TRACE(what);
  const ParameterReading reading = ReadParameters(datap);
  if (!reading.parameters) return Outcome::kFault;  // the reading faulted: nothing runs
  const Parameters& p = *reading.parameters;

  RunState run;
  std::string resp;
  const RunOutcome file = RunSimulationOnBytes(run, datap, resp);
  SimulateOptions withText;
  withText.text = true;
  const Result text = Simulate(p, withText);
  EXPECT_EQ(text.respText, resp);
  EXPECT_EQ(text.faultCode, file.exitStatus);
  EXPECT_EQ(text.consoleLine, file.consoleLine);
  EXPECT_EQ(text.explanation, file.explanation);
  EXPECT_EQ(text.warnings, file.warnings);

  const Result numbers = Simulate(p);
  EXPECT_TRUE(numbers.respText.empty());
  ExpectSameNumbers(numbers, text, what + " (with and without text)");

  std::string written;
  try {
    written = ParameterFileText(p);
  } catch (const ParameterError&) {
    return numbers.outcome;  // a value no file can hold
  }
  const ParameterReading back = ReadParameters(written);
  if (!back.parameters) {
    ADD_FAILURE() << "the written file does not read back: " << back.explanation;
    return numbers.outcome;
  }
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    EXPECT_TRUE(SameBits(back.parameters->values[i], p.values[i] == 0.0 ? 0.0 : p.values[i])) << kParameters[i].name;
  }
  ExpectSameNumbers(Simulate(*back.parameters), numbers, what + " (written and read back)");
  return numbers.outcome;
}

std::vector<fs::path> FilesIn(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path file = name.empty() ? entry.path() : entry.path() / name;
    if (fs::is_regular_file(file)) files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SimulateParity, WorkedRunsAndOwnCases) {
  for (const char* dir : {E2E_CASES_DIR, E2E_OWN_CASES_DIR}) {
    for (const fs::path& file : FilesIn(dir, "datap.txt")) CheckParity(file.parent_path().filename(), testing::ReadFile(file));
  }
}

TEST(SimulateParity, FuzzCorpus) {
  for (const fs::path& file : FilesIn(FUZZ_CORPUS_DIR, "")) CheckParity(file.filename(), testing::ReadFile(file));
}

// Parameter sets around the example cell: each value scaled by up to 100
// either way, some zero, some negative, gamma sometimes 0 or below 1, hp
// from -2 to 40; faults, range limits and steady states among them.
TEST(SimulateParity, GeneratedParameterSets) {
  std::mt19937_64 bits(20261226);
  const Parameters example = Parameters::Example();
  const auto unit = [&] { return static_cast<double>(bits() >> 11) * 0x1.0p-53; };
  std::map<Outcome, int> outcomes;
  for (int n = 0; n < 3000; ++n) {
    Parameters p = example;
    for (std::size_t i = 0; i < kHpIndex; ++i) {
      const double u = unit();
      if (u < 0.04) {
        p.values[i] = 0.0;
      } else if (u < 0.06) {
        p.values[i] = -p.values[i];
      } else {
        p.values[i] *= std::pow(10.0, 4.0 * unit() - 2.0);
      }
    }
    if (unit() < 0.02) p.values[12] = 0.0;  // gamma
    p.values[kHpIndex] = std::floor(43.0 * unit()) - 2.0;
    ++outcomes[CheckParity("set " + std::to_string(n), ParameterFileText(p))];
  }
  // The sets reach every way a run can end.
  for (Outcome o : {Outcome::kComplete, Outcome::kSteady, Outcome::kRangeLimit, Outcome::kFault}) {
    EXPECT_GT(outcomes[o], 10) << OutcomeName(o);
  }
}

TEST(Simulate, TheExampleIsTheShippedFile) {
  const ParameterReading shipped = ReadParameters(testing::ReadFile(fs::path(EXAMPLES_DIR) / "datap.txt"));
  ASSERT_TRUE(shipped.parameters.has_value());
  EXPECT_EQ(*shipped.parameters, Parameters::Example());
}

TEST(Simulate, RecordPlans) {
  const Parameters p = Parameters::Example();
  const Result table = Simulate(p);
  ASSERT_EQ(table.records.size(), 11u);
  EXPECT_EQ(table.outcome, Outcome::kComplete);

  // Every 20 steps to step 200 is the table; every 7 adds a last record at 200.
  SimulateOptions every;
  every.plan = RecordPlan::Every(20, 200);
  ExpectSameNumbers(Simulate(p, every), table, "every 20 steps");
  every.plan = RecordPlan::Every(7, 200);
  const Result seven = Simulate(p, every);
  ASSERT_EQ(seven.records.size(), 30u);  // 0, 7, ..., 196, 200
  EXPECT_EQ(seven.records[28].step, 196);
  ExpectSameRecord(seven.records.back(), table.records.back(), "step 200");
  EXPECT_EQ(seven.warnings.size(), 0u);

  // Until steady: the records go on past record 10 and end steady.
  SimulateOptions steady;
  steady.plan = RecordPlan::UntilSteady(100);
  const Result settled = Simulate(p, steady);
  EXPECT_EQ(settled.outcome, Outcome::kSteady);
  EXPECT_GT(settled.steps, 1000);
  EXPECT_LT(std::fabs(settled.final->prna) + std::fabs(settled.final->prk) + std::fabs(settled.final->prcl), 1e-8);
  // ... or at the step limit, complete.
  steady.plan = RecordPlan::UntilSteady(100, 300);
  EXPECT_EQ(Simulate(p, steady).outcome, Outcome::kComplete);

  every.plan = RecordPlan::Every(0, 10);
  EXPECT_THROW(Simulate(p, every), ParameterError);
}

TEST(Simulate, ModelFaultsAreOutcomes) {
  Parameters p = Parameters::Example();
  p.Set("gamma", 0.0);
  const Result r = Simulate(p);
  EXPECT_EQ(r.outcome, Outcome::kFault);
  EXPECT_EQ(r.faultCode, 200);
  EXPECT_EQ(r.consoleLine.substr(0, 21), "Runtime error 200 at ");
  EXPECT_NE(r.explanation.find("gamma is 0"), std::string::npos) << r.explanation;
  EXPECT_FALSE(r.final.has_value());
  EXPECT_FALSE(r.fluxes.has_value());
}

TEST(Parameters, NamesAndValuesAreChecked) {
  Parameters p = Parameters::Example();
  EXPECT_EQ(p.Get("beta"), 0.039);
  p.Set("k0", 20);
  EXPECT_EQ(p.values[1], 20);
  const std::pair<std::string, std::string> refused[] = {
      {"bta", "unknown parameter 'bta' (did you mean beta?)"},
      {"", "unknown parameter ''"},
  };
  for (const auto& [name, message] : refused) {
    EXPECT_EQ(cell::testing::ErrorMessage<ParameterError>([&] { p.Set(name, 1.0); }), message) << name;
  }
  EXPECT_THROW(p.Set("beta", std::nan("")), ParameterError);
  EXPECT_THROW(p.Set("hp", 2.5), ParameterError);
  EXPECT_THROW(p.Set("hp", 40000), ParameterError);
  p.values[11] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(Simulate(p), ParameterError);
}

// Runs the table of `p` with a Simulation, step by step, changing
// parameters where `change` says, and gives the Result.
template <class Change>
Result RunStepwise(const Parameters& p, long steps, long every, Change change) {
  Simulation run(p);
  while (!run.Ended() && run.StepsMade() < steps) {
    change(run);
    run.Step();
    if (run.StepsMade() % every == 0) run.Record();
  }
  return run.Finish();
}

TEST(Simulation, StepsAndRecordsAreSimulatesAndChangesCarryTheStateOver) {
  const Parameters p = Parameters::Example();
  SimulateOptions plan;
  plan.plan = RecordPlan::Every(20, 200);
  const Result whole = Simulate(p, plan);
  const Result stepwise = RunStepwise(p, 200, 20, [](Simulation&) {});
  ExpectSameNumbers(stepwise, whole, "step by step");

  // A change to the value the parameter has changes nothing; a change of a
  // transport constant at the start equals that constant from the start.
  ExpectSameNumbers(RunStepwise(p, 200, 20, [](Simulation& s) { s.Set("beta", 0.039); }), whole, "same value");
  Parameters fastCotransport = p;
  fastCotransport.Set("inkcc", 4e-8);
  ExpectSameNumbers(RunStepwise(p, 200, 20, [](Simulation& s) {
                      if (s.StepsMade() == 0) s.Set("inkcc", 4e-8);
                    }),
                    Simulate(fastCotransport, plan), "inkcc changed at the start");

  // A hypotonic medium (half the osmolyte outside) takes water in at once:
  // the amounts of every ion and of the anion stay, the volume grows by the
  // ratio of the osmolarities, and the anion's charge stays.
  Simulation swelling(p);
  for (int i = 0; i < 50; ++i) swelling.Step();
  const ModelState before = swelling.State();
  swelling.Set("B0", 24.1);
  const ModelState& after = swelling.State();
  const double ratio = (140 + 5.8 + 116 + 1.0 + 48.2) / (140 + 5.8 + 116 + 1.0 + 24.1);
  EXPECT_NEAR(after.VA.v / before.VA.v, ratio, 1e-12);
  for (auto x : {&ModelState::na, &ModelState::k, &ModelState::l, &ModelState::cl}) {
    EXPECT_NEAR((after.*x).v * after.VA.v, (before.*x).v * before.VA.v, 1e-12 * (before.*x).v * before.VA.v);
  }
  // Back to the medium it came from, the cell has its volume again; and
  // in the new medium the anion keeps its charge.
  swelling.Set("B0", 48.2);
  EXPECT_NEAR(swelling.State().VA.v, before.VA.v, 1e-12 * before.VA.v);
  swelling.Set("B0", 24.1);
  swelling.Step();
  EXPECT_NEAR(swelling.State().z.v, before.z.v, 1e-12);

  // A pump block half way: sodium rises from there on, faster than without.
  const Result blocked = RunStepwise(p, 200, 20, [](Simulation& s) {
    if (s.StepsMade() == 100) s.Set("beta", 0.0);
  });
  ExpectSameRecord(blocked.records[5], whole.records[5], "before the block");
  EXPECT_GT(blocked.records[10].na, whole.records[10].na);
  EXPECT_GT(blocked.records[10].na, blocked.records[5].na);

  Simulation run(p);
  for (const char* name : {"kv", "naInit", "kInit", "lInit", "clInit", "hp"}) {
    EXPECT_THROW(run.Set(name, 1.0), ParameterError) << name;
  }
  EXPECT_THROW(run.Set("beta", std::numeric_limits<double>::infinity()), ParameterError);
  ASSERT_TRUE(run.Fluxes().has_value());
  EXPECT_EQ(*run.Fluxes(), *Simulate(p, [] {
    SimulateOptions o;
    o.plan = RecordPlan::Every(1, 0);
    return o;
  }()).fluxes);
}

}  // namespace
}  // namespace cell
