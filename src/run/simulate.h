// The simulator as a library: parameters in, numbers out.
//
//   cell::Parameters p = cell::Parameters::Example();
//   p.Set("beta", 0.0);                        // block the sodium pump
//   const cell::Result r = cell::Simulate(p);  // cellbalance's ten records
//   for (const cell::Record& x : r.records) std::printf("%g %g\n", x.t, x.na);
//
// Simulate never throws for a model fault: a division by zero, an overflow
// or a range limit is an outcome of the Result, with the console line and
// the plain words cellbalance would give. The text of resp.txt is made only
// when asked for (SimulateOptions::text), and is then byte for byte
// cellbalance's. A Simulation is a run that can be continued step by step,
// with parameters changed between steps.
//
// Every run lives in its own objects: many can go on at once on many threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "run/flux_tables.h"

namespace cell {

// ---------------------------------------------------------------- parameters

// A name or a value that no run can take, in plain words ("unknown
// parameter 'bta' (did you mean beta?)", "beta = nan: not a finite number").
class ParameterError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The title and the 24 values of a parameter file, in file order (the
// names and meanings of kParameters); hp is held as a double with an
// integer value in -32768..32767.
struct Parameters {
  std::string title;
  std::array<double, kParameterCount> values{};

  // The shipped example cell (examples/datap.txt).
  static Parameters Example();

  // The value of parameter `name` (exact spelling); ParameterError for an
  // unknown name.
  double Get(std::string_view name) const;
  // Sets parameter `name` to `value` after checking both (CheckedIndex,
  // CheckValue).
  void Set(std::string_view name, double value);

  friend bool operator==(const Parameters&, const Parameters&) = default;
};

// The file position of `name`, or ParameterError naming the nearest name.
std::size_t CheckedIndex(std::string_view name);
// ParameterError unless `value` can be parameter `index`: finite, and for
// hp an integer in -32768..32767.
void CheckValue(std::size_t index, double value);

// ------------------------------------------------------- parameter files

// What reading a parameter file gave: the parameters, or the fault that
// stopped the reading (its code, 2..5 for a file, 106 for an invalid or
// missing number) with the plain-words line cellbalance writes for it
// ("datap.txt line 5: value 12 (beta): \"0,039\" is not a number ...").
struct ParameterReading {
  std::optional<Parameters> parameters;
  int faultCode = 0;
  std::string explanation;
};

// Reads the bytes of a parameter file with exactly cellbalance's rules.
ParameterReading ReadParameters(std::string_view bytes);
// Reads the parameter file at `path`. A file of more than `maxBytes` bytes
// is refused without reading it (fault code 106, the bound named), for
// programs that must not read a device or a huge file as a parameter file.
// The explanation names the file `shownName`, or `path` where that is empty
// ("base.txt line 5: value 12 (beta): ...", "cannot open base.txt: No such
// file or directory"). With `bytes`, the whole file is read first and
// `bytes` receives it; the parameters are read from those same bytes, so
// that a program that keeps them keeps what it ran.
ParameterReading ReadParameterFile(const std::string& path,
                                   std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                                   std::string_view shownName = {}, std::string* bytes = nullptr);
// The bound the companion programs put on a base parameter file.
inline constexpr std::size_t kBaseFileMaxBytes = 1 << 20;

// A real token of at most 64 characters with an exponent in -63..63 that
// the reader reads back as exactly x (the shortest round-trip digits,
// shifted by e63 or e-63 for magnitudes beyond them); nullopt when none
// exists (magnitudes far beyond 1E-63 or 1E63) or x is not finite.
std::optional<std::string> RealToken(double x);

// The whole text of a parameter file for `p`, lines ending in CR LF: the
// title, the 24 values grouped as in the shipped example, then "end of
// parameters". ParameterError, naming the parameter, when a value has no
// RealToken or hp is not a 16-bit integer. Reading the text back gives `p`
// bit for bit (the title up to 255 characters and without line breaks):
// each token reads back as its value by construction, and the reader takes
// nothing else from the file.
std::string ParameterFileText(const Parameters& p);

// ------------------------------------------------------------------ results

// One record of the time course at full double precision, in model units:
// U dimensionless (PotentialInMv gives the table's mV), VA the volume per
// unit of impermeant anion (VolumeX1000 gives the table's column). In a
// record after record 0 the concentrations, VA and t are those after the
// last step, U and the rates those computed at its start.
struct Record {
  long step = 0;  // Euler steps made before this record
  double t = 0, U = 0, na = 0, k = 0, l = 0, cl = 0, VA = 0, z = 0;
  double prna = 0, prk = 0, prl = 0, prcl = 0;
};

// The record's values under the column names of the sweep database, in
// its order: the potential in mV and the volume times 1000, as the table.
inline constexpr std::size_t kRecordValueCount = 12;
inline constexpr std::array<std::string_view, kRecordValueCount> kRecordValueNames = {
    "time",          "potential_mv", "sodium",      "potassium",      "lithium",      "chloride",
    "volume_per_anion_x1000", "anion_charge", "rate_sodium", "rate_potassium", "rate_lithium", "rate_chloride"};
std::array<double, kRecordValueCount> RecordValues(const Record& r);

enum class Outcome {
  kComplete,    // the record plan ran to its end
  kSteady,      // the steady test held after a record (|prna| + |prk| + |prcl| < 1E-8)
  kRangeLimit,  // no potential in -6.5..0.2 balances the current
  kStopped,     // a StepObserver ended the run
  kFault,       // an arithmetic or file fault stopped the run
};
// "complete", "steady", "range-limit", "stopped", "fault".
std::string_view OutcomeName(Outcome outcome);

struct Result {
  Outcome outcome = Outcome::kFault;
  int faultCode = 0;         // the exit status cellbalance gives, 0 without a fault
  std::string consoleLine;   // "Runtime error NNN at SSSS:OOOO." with CR LF, after a fault
  std::string explanation;   // the fault in plain words, without line end
  std::vector<std::string> warnings;  // what the run did that was probably not meant

  bool badInitialData = false;  // an initial concentration or the volume is not positive
  std::vector<Record> records;  // the complete records, record 0 first
  long steps = 0;               // Euler steps made
  double time = 0.0;            // model time after the last completed step
  // The state the run ended in (the closing report's): after a range limit
  // the last completed step's, with U from the search before it. Not set
  // after a fault.
  std::optional<Record> final;
  // The closing report: the flux tables, OSOR (nullopt when its
  // denominator is 0 or after a fault), the first low-sodium event.
  std::optional<FluxTables> fluxes;
  std::optional<double> osor;
  struct LowSodium {
    double t, na;
  };
  std::optional<LowSodium> lowSodium;
  // The bounds of the scan's last interval after a range limit.
  double rangeLower = 0.0, rangeUpper = 0.0;

  std::string respText;  // resp.txt, when SimulateOptions::text asked for it
};

// ------------------------------------------------------------------ running

// Which potential search a run uses. Both give identical results; the
// literal one follows the scan and the ten root-finder runs step by step,
// the fast one certifies most of the scan's signs from a few values and
// makes only the tenth root-finder run. kFastBaseline is the fast search
// in the code compiled for every x86-64 processor, which kFast takes only
// where the processor has no AVX2 (for tests and benchmarks).
enum class PotentialSearchMode { kFast, kLiteral, kFastBaseline };

struct ModelState;

// Watches a run step by step. Observing changes nothing in the run.
class StepObserver {
 public:
  virtual ~StepObserver() = default;
  // Called with the state of record 0 (step 0, after the initial potential
  // search) and after every completed Euler step (step 1, 2, ...): the
  // concentrations, VA and t after the step, U and the rates from its start.
  // Returning false ends the run there (outcome kStopped for Simulate; the
  // closing report of that state follows, as after a range limit).
  virtual bool Observe(const ModelState& s, long step) = 0;
};

// Which records a run keeps, and when it ends.
struct RecordPlan {
  // cellbalance's table: record 0, then one every hp steps, up to record
  // 10, ending early after a record that is steady.
  static RecordPlan Table() { return {}; }
  // Record 0, then one every `every` steps until `steps` steps are made
  // (a last record there if the spacing does not reach it).
  static RecordPlan Every(long every, long steps) { return {false, every, steps, false}; }
  // Record 0, then one every `every` steps until a record is steady, or
  // `stepLimit` steps are made (outcome kComplete then).
  static RecordPlan UntilSteady(long every, long stepLimit = 100'000'000) { return {false, every, stepLimit, true}; }

  bool table = true;
  long every = 0;
  long steps = 0;
  bool untilSteady = false;
};

// Length of one Euler step in model time.
inline constexpr double kStepLength = 0.1;

struct SimulateOptions {
  RecordPlan plan = RecordPlan::Table();
  bool text = false;  // make resp.txt's text (Result::respText)
  PotentialSearchMode search = PotentialSearchMode::kFast;
  StepObserver* observer = nullptr;
};

// A whole run of `p`.
Result Simulate(const Parameters& p, const SimulateOptions& options = {});

// A run that goes on step by step. The constructor sets up the initial
// state and finds its potential; each Step makes one Euler step. After a
// fault or a range limit the run has ended and Step does nothing. Finish
// adds the closing report of the state reached and gives the Result.
class Simulation {
 public:
  explicit Simulation(const Parameters& p, const SimulateOptions& options = {});
  ~Simulation();
  Simulation(Simulation&&) noexcept;
  Simulation& operator=(Simulation&&) noexcept;

  bool Ended() const;
  long StepsMade() const;
  double Time() const;
  // The current state (parameters, concentrations, U and the last rates).
  const ModelState& State() const;
  const Parameters& CurrentParameters() const;

  // One Euler step; false when the run has ended (before or in this step).
  bool Step();
  // Adds a record of the current state to the Result (and a line to the
  // text); false when the run has ended.
  bool Record();
  // The steady test of the closing report on the rates of the current state
  // (those of the last step): when it holds, ends the run (outcome kSteady)
  // and returns true.
  bool EndIfSteady();

  // Changes a parameter for the steps that follow: the medium and the
  // transport constants may change; the initial-state parameters (kv,
  // naInit, kInit, lInit, clInit) and hp, which mean nothing after the
  // start, are refused with ParameterError, as are unknown names and values
  // that are not finite. The amounts inside carry over: a change of the
  // medium's osmolarity moves water at once, scaling every internal
  // concentration by the ratio of the new external osmolarity to the old.
  // The potential is found for the new parameters at the next step.
  void Set(std::string_view name, double value);

  // The closing report's fluxes for the current state, without ending the
  // run; nullopt when they fault or the run has ended in a fault.
  std::optional<FluxTables> Fluxes() const;

  // Ends the run with the closing report (unless it ended in a fault) and
  // gives its Result; the Simulation is spent afterwards.
  Result Finish();

 private:
  friend Result Simulate(const Parameters& p, const SimulateOptions& options);
  struct Run;
  std::unique_ptr<Run> run_;
};

// Whether parameter `index` may change during a run (Simulation::Set).
bool ChangesDuringRun(std::size_t index);
// ParameterError, saying why, unless parameter `index` may change during a run.
void CheckChangesDuringRun(std::size_t index);

}  // namespace cell
