#include "run/simulation.h"

#include "model/rates.h"
#include "run/fault_line.h"
#include "run/report_writer.h"
#include "run/set_up.h"
#include "run/table_writer.h"
#include "solver/fast_potential_search.h"
#include "solver/potential_solver.h"
#include "solver/scan_bracket.h"

namespace cell {

namespace {

constexpr double kLowSodium = 0.01;
constexpr int kRecordLimit = 10;

void RunToEnd(RunState& run, const RunPlace& place, PotentialSearchMode mode, StepObserver* observer) {
  ModelState& s = run.model;
  TextFiles& files = run.files;
  SetUpRun(run, place);
  run.phase = RunPhase::kInitialState;
  if (PotentialSearch(run, mode) == SearchOutcome::kPotentialFound) {
    WriteTableHeader(files);
    s.dt = 0.1;
    s.t = 0.0;
    s.rec = 1;
    WriteRecord(s, 0, files);
    long stepsMade = 0;
    bool stopped = observer != nullptr && !observer->Observe(s, stepsMade);
    StepOutcome outcome = StepOutcome::kStepped;
    while (outcome == StepOutcome::kStepped && !stopped) {
      for (int step = 1; step <= s.hp; ++step) {
        BeginStep(run, step);
        outcome = EulerStep(run, mode);
        if (outcome == StepOutcome::kRangeLimit) break;
        if (observer != nullptr && !observer->Observe(s, ++stepsMade)) {
          stopped = true;
          break;
        }
      }
      if (outcome == StepOutcome::kRangeLimit || stopped) break;
      WriteRecord(s, s.rec, files);
      ++s.rec;
      if (IsSteady(s)) break;
      if (s.rec == kRecordLimit + 1) break;
    }
  }
  run.phase = RunPhase::kReport;
  WriteClosingReport(s, files);
  CloseInput(files);
  TestFileFault(files);
  CloseOutput(files);
  TestFileFault(files);
}

}  // namespace

SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode) {
  ModelState& s = run.model;
  const Real previousUpper = s.ukon;  // where the fast search looks first
  s.unach = -6.5;
  s.ukon = 0.2;
  SearchOutcome outcome;
  if (mode == PotentialSearchMode::kFast) {
    outcome = FastPotentialSearch(s, run.rootFinder, previousUpper);
  } else if (ScanBracket(s, run.rootFinder) == ScanOutcome::kBracketed) {
    SolvePotential(s, run.rootFinder);
    outcome = SearchOutcome::kPotentialFound;
  } else {
    outcome = SearchOutcome::kRangeLimit;
  }
  if (outcome == SearchOutcome::kRangeLimit) {
    s.rangeFlag = true;
    WriteRangeLimit(s, run.files);
  }
  return outcome;
}

StepOutcome EulerStep(RunState& run, PotentialSearchMode mode) {
  ModelState& s = run.model;
  if (PotentialSearch(run, mode) == SearchOutcome::kRangeLimit) return StepOutcome::kRangeLimit;
  ComputeRates(s);
  s.na = s.na + s.dt * s.prna;
  if (s.na <= kLowSodium && s.lowNaFlag == 0) {
    s.lowNaFlag = 1;
    s.tLow = s.t;
    s.naLow = s.na;
  }
  s.k = s.k + s.dt * s.prk;
  s.l = s.l + s.dt * s.prl;
  s.cl = s.cl + s.dt * s.prcl;
  s.AV = s.k0 + s.na0 + s.cl0 + s.l0 + s.B0 - s.k - s.na - s.cl - s.l;
  s.VA = s.A / s.AV;
  s.t = s.t + s.dt;
  return StepOutcome::kStepped;
}

RunOutcome RunSimulation(RunState& run, const RunPlace& place, PotentialSearchMode mode, StepObserver* observer) {
  // What the explanation of a fault reads starts afresh with every run.
  run.phase = RunPhase::kSetUp;
  run.files.failed = FileOperation::kNone;
  run.files.systemError = 0;
  run.files.numberReads = 0;
  RunOutcome outcome;
  try {
    RunToEnd(run, place, mode, observer);
  } catch (const Fault& fault) {
    CloseAfterFault(run.files);
    outcome = {fault.code, ConsoleFaultLine(fault), ExplainFault(fault, run, place), {}};
  }
  // hp below 1 is valid but makes no step; say so once the values are read.
  const bool valuesRead = run.files.numberReads == static_cast<int>(kParameterCount) &&
                          (outcome.exitStatus != kInvalidNumber || run.phase != RunPhase::kSetUp);
  if (valuesRead && run.model.hp < 1) {
    outcome.warnings.push_back("hp is " + std::to_string(run.model.hp) +
                               ": below 1 no Euler step is made, and the table holds record 0 and a copy of it");
  }
  return outcome;
}

RunOutcome RunSimulationOnBytes(RunState& run, std::string_view datap, std::string& resp, PotentialSearchMode mode,
                                StepObserver* observer) {
  RunPlace place;
  place.input = datap;
  place.output = &resp;
  return RunSimulation(run, place, mode, observer);
}

RunOutcome RunSimulation(const RunPlace& place) {
  RunState run;
  return RunSimulation(run, place);
}

}  // namespace cell
