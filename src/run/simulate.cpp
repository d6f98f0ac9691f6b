// Runs of the simulator: the driver behind Simulate, Simulation and
// cellbalance's RunSimulation.
#include "run/simulate.h"

#include <algorithm>
#include <utility>

#include "base/shortest_text.h"
#include "model/cell_values.h"
#include "model/euler_update.h"
#include "model/rates.h"
#include "run/fault_explanation.h"
#include "run/fault_line.h"
#include "run/file_run.h"
#include "run/report_writer.h"
#include "run/set_up.h"
#include "run/simulation.h"
#include "run/table_writer.h"

namespace cell {

namespace {

constexpr long kTableRecords = 10;  // records after record 0 in cellbalance's table

Record RecordOf(const ModelState& s, long step) {
  return {step, s.t.v, s.U.v, s.na.v, s.k.v, s.l.v, s.cl.v, s.VA.v, s.z.v, s.prna.v, s.prk.v, s.prl.v, s.prcl.v};
}

// A value as a parameter file gives it: the reader reads "-0" as +0, so a
// zero of either sign runs as +0 (and every other value as it is).
double AsRead(double value) { return value == 0.0 ? 0.0 : value; }

// Puts the values of `p`, checked, into the record's parameters. A run on
// numbers thus starts from the very doubles a run of ParameterFileText(p)
// reads: each token of that text reads back as its value by construction
// (RealToken keeps only tokens that the reader itself gives back bit for
// bit), hp is written as its integer, and the reader takes nothing else from
// the file that the run uses.
void ApplyParameters(ModelState& s, const Parameters& p) {
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    CheckValue(i, p.values[i]);
    if (kParameters[i].isInteger()) {
      s.hp = static_cast<std::int16_t>(p.values[i]);
    } else {
      s.*kParameters[i].field = AsRead(p.values[i]);
    }
  }
  s.titleLine = p.title;
}

std::string Number(double x) { return ShortestText(x); }

// Which initial values made the data bad: a concentration (times kv) or
// the volume that is not positive.
std::string BadInitialDataWarning(const ModelState& s) {
  struct Initial {
    const char* ion;
    const char* name;
    Real ModelState::*read;
    Real ModelState::*now;
  };
  constexpr Initial kInitial[] = {{"sodium", "naInit", &ModelState::naInit, &ModelState::na},
                                  {"potassium", "kInit", &ModelState::kInit, &ModelState::k},
                                  {"chloride", "clInit", &ModelState::clInit, &ModelState::cl},
                                  {"lithium", "lInit", &ModelState::lInit, &ModelState::l}};
  std::string why;
  for (const Initial& i : kInitial) {
    if ((s.*i.now).v > 0.0) continue;
    why += why.empty() ? "" : "; ";
    why += std::string("internal ") + i.ion + " is " + Number((s.*i.now).v) + " (" + i.name + " = " + Number((s.*i.read).v) +
           " times kv = " + Number(s.kv.v) + ")";
  }
  if (s.VA.v <= 0.0) {
    why += why.empty() ? "" : "; ";
    why += "the volume V/A is " + Number(s.VA.v) + " (the internal concentrations exceed the external osmolarity)";
  }
  return "BAD INITIAL DATA: " + why +
         ". Every initial concentration and the volume must be positive (a cell without lithium needs a small lInit, "
         "e.g. 1e-6); the run went on with this state";
}

// Why no potential may have balanced the current, from the parameters.
std::string RangeLimitWarning(const ModelState& s, long steps) {
  std::string why;
  for (const ParameterInfo& p : kParameters) {
    if (!p.isInteger() && (s.*p.field).v < 0.0) {
      why += (why.empty() ? "" : ", ") + std::string(p.name) + " = " + Number((s.*p.field).v);
    }
  }
  if (!why.empty()) {
    why = "; negative values are likely the cause: " + why;
  } else if (s.pna.v == 0.0 && s.pk.v == 0.0 && s.pl.v == 0.0 && s.pcl.v == 0.0) {
    why = "; no channel carries a current (pna, pk, pl and pcl are 0), so no potential can balance the pumps";
  } else {
    for (const auto& [value, ion] : {std::pair{s.na.v, "sodium"}, {s.k.v, "potassium"}, {s.l.v, "lithium"}, {s.cl.v, "chloride"}}) {
      if (value < 0.0) why += (why.empty() ? "; the internal concentration of " : ", ") + std::string(ion) + " is negative";
    }
  }
  return std::string("RANGE LIMIT ") + (steps == 0 ? "at the initial state" : "after " + std::to_string(steps) + " steps (t = " + Number(s.t.v) + ")") +
         ": no potential between -173.6 mV and 5.3 mV balances the membrane current" + why;
}

}  // namespace

// One run: set-up and the initial potential, Euler steps and records as the
// caller asks for them, the closing report. Every fault is caught here and
// ends the run; the Result says how it ended.
class Driver {
 public:
  // `readFiles`: the parameters come from datap.txt in `place` (opened with
  // resp.txt, as cellbalance does); otherwise they are in run.model already
  // and the text goes to `place.output`, if anywhere.
  Driver(RunState& run, const SimulateOptions& options, RunPlace place, bool readFiles)
      : run_(run), options_(options), place_(std::move(place)), readFiles_(readFiles) {
    if (options.plan.table) result_.records.reserve(kTableRecords + 1);
  }

  void Start() {
    ModelState& s = run_.model;
    try {
      if (readFiles_) {
        ReadRunFiles(run_, place_);
      } else if (place_.output != nullptr) {
        CreateOutputMemory(run_.files, place_.output);
      }
      result_.badInitialData = !SetUpInitialState(run_);
      run_.phase = RunPhase::kInitialState;
      constants_ = StepConstantsOf(s);
      if (PotentialSearch(run_, options_.search, nullptr, &constants_) == SearchOutcome::kRangeLimit) {
        ended_ = true;
        return;
      }
      WriteTableHeader(run_.files);
      s.dt = kStepLength;
      s.t = 0.0;
      s.rec = 1;
      WriteRecord(s, run_.files);
      result_.records.push_back(RecordOf(s, 0));
      if (options_.observer != nullptr && !options_.observer->Observe(s, 0)) Stop();
    } catch (const Fault& fault) {
      Fail(fault);
    }
  }

  // Makes up to `count` Euler steps; false when the run has ended (before
  // or in them). One loop for all of them: a step costs little more here
  // than its own work.
  bool Advance(long count) {
    if (ended_) return false;
    StepObserver* const observer = options_.observer;
    long steps = result_.steps;
    const long first = stepInRecord_ + 1;
    try {
      for (long step = first; step < first + count; ++step) {
        stepInRecord_ = step;
        BeginStep(run_, step);
        if (EulerStep(run_, constants_, options_.search) == StepOutcome::kRangeLimit) {
          result_.steps = steps;
          ended_ = true;
          return false;
        }
        ++steps;
        if (observer != nullptr && !observer->Observe(run_.model, steps)) {
          result_.steps = steps;
          Stop();
          return false;
        }
      }
    } catch (const Fault& fault) {
      result_.steps = steps;
      Fail(fault);
      return false;
    }
    result_.steps = steps;
    return true;
  }

  bool Step() { return Advance(1); }

  bool Record() {
    if (ended_) return false;
    ModelState& s = run_.model;
    try {
      WriteRecord(s, run_.files);
      result_.records.push_back(RecordOf(s, result_.steps));
      ++s.rec;
      stepInRecord_ = 0;
      return true;
    } catch (const Fault& fault) {
      Fail(fault);
      return false;
    }
  }

  // Whether the rates of the last record are steady; ends the run if so.
  bool SteadyNow() {
    if (ended_) return false;
    try {
      if (IsSteady(run_.model)) {
        steady_ = true;
        ended_ = true;
      }
    } catch (const Fault& fault) {
      Fail(fault);
    }
    return steady_;
  }

  // Sets parameter `index` for the steps that follow. A change of the
  // medium's osmolarity moves water at once, as the model's osmotic balance
  // does at every step: the amounts of the ions and of the impermeant anion
  // stay, and the volume is the one at which the cell's osmolarity is the
  // new medium's. So every internal concentration (and AV) is scaled by
  // the ratio of the new external osmolarity to the old, and AV and V/A are
  // formed again from them as a step forms them.
  void Change(std::size_t index, double value) {
    CheckChangesDuringRun(index);
    CheckValue(index, value);
    ModelState& s = run_.model;
    const double before = constants_.products.extOsm;
    s.*kParameters[index].field = AsRead(value);
    constants_ = StepConstantsOf(s);
    if (ended_ || constants_.products.extOsm == before) return;
    try {
      const Real factor = Real(constants_.products.extOsm) / Real(before);
      s.na = s.na * factor;
      s.k = s.k * factor;
      s.l = s.l * factor;
      s.cl = s.cl * factor;
      s.AV = OsmoticAV<Real>(CheckedCellOf(s).pre.externalForAV, s);
      s.VA = s.A / s.AV;
    } catch (const Fault& fault) {
      Fail(fault);
    }
  }

  std::optional<FluxTables> Fluxes() const {
    if (faulted_) return std::nullopt;
    try {
      return ClosingFluxes(run_.model);
    } catch (const Fault&) {
      return std::nullopt;
    }
  }

  Result Finish() {
    ModelState& s = run_.model;
    if (!faulted_) {
      try {
        run_.phase = RunPhase::kReport;
        ClosingNumbers numbers;
        WriteClosingReport(s, run_.files, &numbers);
        result_.fluxes = numbers.fluxes;
        result_.osor = numbers.osor;
        CloseInput(run_.files);
        TestFileFault(run_.files);
        CloseOutput(run_.files);
        TestFileFault(run_.files);
      } catch (const Fault& fault) {
        Fail(fault);
      }
    }
    ended_ = true;
    result_.time = s.t.v;
    if (faulted_) {
      result_.fluxes.reset();
      result_.osor.reset();
    } else {
      result_.final = RecordOf(s, result_.steps);
      result_.outcome = s.rangeFlag ? Outcome::kRangeLimit
                        : stopped_  ? Outcome::kStopped
                        : steady_   ? Outcome::kSteady
                                    : Outcome::kComplete;
      if (s.rangeFlag) {
        result_.rangeLower = s.unach.v;
        result_.rangeUpper = s.ukon.v;
      }
    }
    if (s.lowNaFlag == 1) result_.lowSodium = Result::LowSodium{s.tLow.v, s.naLow.v};
    if (result_.badInitialData) result_.warnings.push_back(BadInitialDataWarning(s));
    if (!faulted_ && s.rangeFlag) result_.warnings.push_back(RangeLimitWarning(s, result_.steps));
    // hp below 1 is valid but makes no step; say so once the values are read.
    const TextFiles& files = run_.files;
    const bool valuesRead = !readFiles_ || (files.numberReads == static_cast<int>(kParameterCount) &&
                                            (result_.faultCode != kInvalidNumber || run_.phase != RunPhase::kSetUp));
    if (options_.plan.table && valuesRead && s.hp < 1) {
      result_.warnings.push_back("hp is " + std::to_string(s.hp) +
                                 ": below 1 no Euler step is made, and the table holds record 0 and a copy of it");
    }
    return std::move(result_);
  }

  bool Ended() const { return ended_; }
  long Steps() const { return result_.steps; }
  RunState& State() { return run_; }

 private:
  void Stop() {
    stopped_ = true;
    ended_ = true;
  }

  void Fail(const Fault& fault) {
    CloseAfterFault(run_.files);
    result_.outcome = Outcome::kFault;
    result_.faultCode = fault.code;
    result_.consoleLine = ConsoleFaultLine(fault);
    result_.explanation = ExplainFault(fault, run_, place_);
    faulted_ = true;
    ended_ = true;
  }

  RunState& run_;
  SimulateOptions options_;
  RunPlace place_;
  bool readFiles_;
  StepConstants constants_;
  Result result_;
  long stepInRecord_ = 0;
  bool ended_ = false, faulted_ = false, stopped_ = false, steady_ = false;
};

namespace {

// The records of `plan` after Start, up to the end of the run.
void RunPlan(Driver& d, const RecordPlan& plan, const ModelState& s) {
  if (plan.table) {
    while (!d.Ended()) {
      d.Advance(s.hp);
      if (!d.Record() || d.SteadyNow() || s.rec == kTableRecords + 1) break;
    }
    return;
  }
  while (!d.Ended() && d.Steps() < plan.steps) {
    d.Advance(std::min(plan.steps - d.Steps(), plan.every));
    if (!d.Record() || (plan.untilSteady && d.SteadyNow())) break;
  }
}

void CheckPlan(const RecordPlan& plan) {
  if (plan.table) return;
  if (plan.every < 1) throw ParameterError("records must be at least one Euler step (0.1) apart");
  if (plan.steps < 0) throw ParameterError("a run cannot end before it starts");
}

}  // namespace

bool ChangesDuringRun(std::size_t index) {
  const ParameterGroup group = kParameters[index].group;
  return group == ParameterGroup::kMedium || group == ParameterGroup::kTransport ||
         group == ParameterGroup::kStoichiometry;
}

void CheckChangesDuringRun(std::size_t index) {
  if (!ChangesDuringRun(index)) {
    throw ParameterError(std::string(kParameters[index].name) +
                         " cannot change during a run: it sets the initial state or the record table, which "
                         "mean nothing after the start");
  }
}

std::array<double, kRecordValueCount> RecordValues(const Record& r) {
  return {r.t, PotentialInMv(r.U), r.na, r.k, r.l, r.cl, VolumeX1000(r.VA), r.z, r.prna, r.prk, r.prl, r.prcl};
}

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete: return "complete";
    case Outcome::kSteady: return "steady";
    case Outcome::kRangeLimit: return "range-limit";
    case Outcome::kStopped: return "stopped";
    case Outcome::kFault: break;
  }
  return "fault";
}

// ------------------------------------------------------------ Simulation

struct Simulation::Run {
  Run(const Parameters& p, const SimulateOptions& options) : parameters(p) {
    CheckPlan(options.plan);
    ApplyParameters(state.model, p);
    RunPlace place;
    if (options.text) place.output = &text;
    driver.emplace(state, options, place, false);
    driver->Start();
  }
  RunState state;
  Parameters parameters;
  std::string text;
  std::optional<Driver> driver;
};

Simulation::Simulation(const Parameters& p, const SimulateOptions& options)
    : run_(std::make_unique<Run>(p, options)) {}
Simulation::~Simulation() = default;
Simulation::Simulation(Simulation&&) noexcept = default;
Simulation& Simulation::operator=(Simulation&&) noexcept = default;

bool Simulation::Ended() const { return run_->driver->Ended(); }
long Simulation::StepsMade() const { return run_->driver->Steps(); }
double Simulation::Time() const { return run_->state.model.t.v; }
const ModelState& Simulation::State() const { return run_->state.model; }
const Parameters& Simulation::CurrentParameters() const { return run_->parameters; }
bool Simulation::Step() { return run_->driver->Step(); }
bool Simulation::Record() { return run_->driver->Record(); }
bool Simulation::EndIfSteady() { return run_->driver->SteadyNow(); }
std::optional<FluxTables> Simulation::Fluxes() const { return run_->driver->Fluxes(); }

void Simulation::Set(std::string_view name, double value) {
  const std::size_t index = CheckedIndex(name);
  run_->driver->Change(index, value);
  run_->parameters.values[index] = value;
}

Result Simulation::Finish() {
  Result result = run_->driver->Finish();
  result.respText = std::move(run_->text);
  return result;
}

Result Simulate(const Parameters& p, const SimulateOptions& options) {
  Simulation run(p, options);
  if (!run.Ended()) RunPlan(*run.run_->driver, options.plan, run.State());
  return run.Finish();
}

// ------------------------------------------------------ cellbalance's run

RunOutcome RunSimulation(RunState& run, const RunPlace& place, PotentialSearchMode mode, StepObserver* observer) {
  // What the explanation of a fault reads starts afresh with every run.
  run.phase = RunPhase::kSetUp;
  run.files.failed = FileOperation::kNone;
  run.files.systemError = 0;
  run.files.numberReads = 0;
  SimulateOptions options;
  options.search = mode;
  options.observer = observer;
  Driver driver(run, options, place, true);
  driver.Start();
  RunPlan(driver, options.plan, run.model);
  Result result = driver.Finish();
  return {result.faultCode, std::move(result.consoleLine), std::move(result.explanation), std::move(result.warnings)};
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
