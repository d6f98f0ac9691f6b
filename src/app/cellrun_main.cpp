// cellrun: runs the simulator through a protocol of solution changes and
// drug blocks (or plainly, with records at a free spacing) and writes the
// time course, the fluxes of every segment and a description of the run.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/command_line.h"
#include "base/file_replace.h"
#include "protocol/protocol.h"
#include "protocol/protocol_run.h"
#include "protocol/run_files.h"
#include "run/simulate.h"
#include "sweep/parameter_file.h"

namespace {

namespace fs = std::filesystem;

// Returned only before the simulation starts, so nothing has been written by then. A base file
// that cannot be used returns the code in its reading instead.
constexpr int kUsageStatus = 2;
// Covers both results that could not be written and a run that stopped early; in the second case
// the three files are already in place.
constexpr int kFailureStatus = 1;

using cell::UsageError;

// Printed by --help. The default base file, the 0.1 step and the exit statuses given here are also
// set in the code below, so the two must change together.
const char kUsage[] = R"(Usage: cellrun [--base FILE] --protocol FILE -o DIR
       cellrun [--base FILE] [--record-every T] --until T|steady -o DIR
Run the cell ion-balance simulator through a protocol of solution changes and
drug blocks, or plainly with records at any spacing, and write
  DIR/course.csv   one row a record: time, segment, potential_mv, the internal
                   concentrations, volume_per_anion_x1000, anion_charge, the
                   four rates (the sweep database's column names)
  DIR/fluxes.csv   the flux breakdown by ion and pathway at the end of every
                   segment (the last one's at the end of the run)
  DIR/run.json     the parameters, the protocol, the segments, the outcome

  --base FILE         the parameter file of the start (default: datap.txt)
  --protocol FILE     the protocol (see below)
  --record-every T    without a protocol: a record every T (default: hp steps)
  --until T|steady    without a protocol: end at time T, or when steady
  -o, --output DIR    the directory for the three files (made if missing;
                      the files are replaced together or not at all)
  -h, --help          show this help and exit
  -V, --version       show the version and exit

A protocol has one statement a line, # starts a comment:
  at T NAME = VALUE ...     set parameters from time T on (NAME *= FACTOR
                            scales the value in force; a 90% block of the
                            sodium pump is beta *= 0.1)
  at T record every S       records every S from time T on
  record every S            records every S from the start
  end at T | end when steady    the last line
The medium (na0 k0 cl0 l0 B0) and the transport constants may change; kv,
the initial concentrations and hp may not. Times are on the grid of the
Euler steps (0.1). Changes at 0 are the parameters of the start; at a later
change the internal amounts and the volume carry over. Each time with a
change starts a segment; a record is kept at every change and at the end.

Example (lithium loading, then efflux into a lithium-free medium):
  # lithium loading, then efflux into a lithium-free medium
  record every 5
  at 0      l0 = 10   na0 = 130      # loading medium
  at 300    l0 = 0    na0 = 140      # washed into Li-free medium
  at 300    record every 0.5
  end at 600

  cellrun --base datap.txt --protocol efflux.txt -o efflux
  cellplot efflux -o efflux.png
  cellrun --record-every 1 --until steady -o steady

Exit status: 0 when the run reached its end; 1 when it stopped early (a
fault, a range limit, not steady within 1E8 steps: the files are written
up to there and the message says when and in which segment) or the files
cannot be written; 2 for a mistake in the command line, the base file or
the protocol (one line naming the file, line and token; nothing written).
)";

// The optionals tell an option that was not given from one given as an empty string. Once
// ParseCommandLine returns without help or version set, outputDir is present and not empty, and
// exactly one of protocol and until is present; PlainRun and Run dereference them without a test.
struct CommandLine {
  std::string base = "datap.txt";
  std::optional<std::string> protocol, recordEvery, until, outputDir;
  bool help = false, version = false;
};

CommandLine ParseCommandLine(int argc, char* argv[]) {
  // Starting at 256 keeps these codes clear of the character codes of the short options and of
  // getopt's own ':' and '?'.
  enum LongOnly : int { kBase = 256, kProtocol, kRecordEvery, kUntil };
  static const option kOptions[] = {
      {"base", required_argument, nullptr, kBase},       {"protocol", required_argument, nullptr, kProtocol},
      {"record-every", required_argument, nullptr, kRecordEvery}, {"until", required_argument, nullptr, kUntil},
      {"output", required_argument, nullptr, 'o'},       {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},            {nullptr, 0, nullptr, 0},
  };
  CommandLine cl;
  // The leading colon makes getopt return ':' for a missing argument, apart from the '?' of an
  // unknown option, and print no message itself.
  cell::OptionReader options(argc, argv, 1, ":hVo:", kOptions);
  // An option given twice keeps its last value, since each case overwrites the string before.
  for (int c; (c = options.Next()) != -1;) {
    switch (c) {
      case kBase: cl.base = optarg; break;
      case kProtocol: cl.protocol = optarg; break;
      case kRecordEvery: cl.recordEvery = optarg; break;
      case kUntil: cl.until = optarg; break;
      case 'o': cl.outputDir = optarg; break;
      // Takes h, V and getopt's error codes; no other line here sets cl.help or cl.version.
      default: options.Common(c, cl.help, cl.version);
    }
  }
  options.RefuseOperands();
  // Comes before the checks for required options, so that a lone --help is not refused for lacking
  // -o.
  if (cl.help || cl.version) return cl;
  if (cl.protocol && (cl.recordEvery || cl.until)) {
    throw UsageError("--record-every and --until are for a run without a protocol: the protocol sets both");
  }
  // --record-every alone ends up here too: a plain run has no end unless --until gives one.
  if (!cl.protocol && !cl.until) throw UsageError("missing --protocol FILE, or --until T|steady for a plain run");
  if (!cl.outputDir) throw UsageError("missing -o DIR, the directory for the results");
  // With an empty directory name the joined paths would be plain course.csv and so on, in the
  // current directory.
  if (cl.outputDir->empty()) throw UsageError("-o needs a directory name");
  return cl;
}

// --record-every and --until as a protocol.
cell::protocol::Protocol PlainRun(const CommandLine& cl) {
  // Turns a bad time into a UsageError that names its option; Run has no handler for
  // std::invalid_argument itself.
  const auto steps = [](const std::string& option, const std::string& text) {
    try {
      return cell::protocol::StepsOfTime(text);
    } catch (const std::invalid_argument& e) {
      throw UsageError(option + " " + e.what());
    }
  };
  std::optional<long> every;
  if (cl.recordEvery) {
    every = steps("--record-every", *cl.recordEvery);
    // 0.5 is 5 steps and passes; 0 is 0 steps, an interval that never advances, and is refused.
    if (*every < 1) throw UsageError("--record-every " + *cl.recordEvery + ": records are at least one step (0.1) apart");
  }
  // An empty end means run until steady. Only the exact word counts: Steady would be read as a
  // time and refused.
  std::optional<long> end;
  if (*cl.until != "steady") end = steps("--until", *cl.until);
  return cell::protocol::PlainProtocol(every, end);
}

// A missing directory passes, because Run makes it after the simulation. A symbolic link to a
// directory passes as well, since fs::status follows links.
void CheckOutputDir(const std::string& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    throw UsageError("-o " + dir + ": exists and is not a directory");
  }
}

// Everything that can be refused is checked inside the try block, then the schedule runs, and only
// after that are the directory and files touched.
int Run(int argc, char* argv[]) {
  CommandLine cl;
  cell::Parameters base;
  cell::protocol::Protocol protocol;
  cell::protocol::Schedule schedule;
  try {
    cl = ParseCommandLine(argc, argv);
    if (cell::PrintHelpOrVersion(cl.help, cl.version, "cellrun", kUsage, CELLBALANCE_VERSION)) return 0;
    cell::ParameterReading reading = cell::ReadParameterFile(cl.base, cell::kBaseFileMaxBytes);
    if (!reading.parameters) {
      std::fprintf(stderr, "cellrun: %s\n", cell::sweep::BaseFileMessage(cl.base, reading).c_str());
      return reading.faultCode;
    }
    // The base is read before the protocol is resolved, because Resolve works out the schedule
    // from the starting parameters.
    base = std::move(*reading.parameters);
    protocol = cl.protocol ? cell::protocol::ReadProtocolFile(*cl.protocol) : PlainRun(cl);
    // In a plain run the option name stands in for the protocol's file name.
    schedule = cell::protocol::Resolve(protocol, base, cl.protocol.value_or("--record-every"));
    // Checked now so that a long run is not lost to an -o that names an ordinary file.
    CheckOutputDir(*cl.outputDir);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellrun: %s (try 'cellrun --help')\n", e.what());
    return kUsageStatus;
  } catch (const cell::protocol::ProtocolError& e) {
    std::fprintf(stderr, "cellrun: %s\n", e.what());
    return kUsageStatus;
  }

  cell::protocol::RunOptions options;
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  // Without a terminal no callback is set, which keeps carriage returns and escape codes out of a
  // log file.
  if (terminal) {
    options.progress = [](long steps) {
      std::fprintf(stderr, "\rcellrun: t = %s\x1b[K", cell::protocol::TimeOfStep(steps).c_str());
      std::fflush(stderr);
    };
  }
  const cell::protocol::ProtocolResult run = cell::protocol::RunSchedule(schedule, options);
  // Erases the progress line before other output. Runs shorter than 65536 steps, t = 6553.6 at 0.1
  // a step, skip this.
  if (terminal && run.result.steps >= (1 << 16)) std::fputs("\r\x1b[K", stderr);

  const std::string& dir = *cl.outputDir;
  cell::protocol::RunContext context;
  context.version = CELLBALANCE_VERSION;
  context.baseFile = cl.base;
  context.protocolFile = cl.protocol.value_or("");
  const std::string course = cell::protocol::CourseCsv(run);
  const std::string fluxes = cell::protocol::FluxesCsv(run);
  const std::string json = cell::protocol::RunJson(base, protocol, schedule, run, context);
  std::error_code error;
  // Makes missing parents too, and an existing directory is no error.
  fs::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "cellrun: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
    return kFailureStatus;
  }
  const fs::path d(dir);
  // One call takes all three files, so that run.json cannot end up describing a different run from
  // the course.csv beside it.
  if (const std::optional<std::string> failure = cell::ReplaceFiles(
          {{(d / "course.csv").string(), course}, {(d / "fluxes.csv").string(), fluxes}, {(d / "run.json").string(), json}},
          "cellrun")) {
    std::fprintf(stderr, "cellrun: %s\n", failure->c_str());
    return kFailureStatus;
  }
  // Tested after the files are written, so a run that stopped early keeps its results up to that
  // point but still exits with a failure.
  if (!run.problem.empty()) {
    std::fprintf(stderr, "cellrun: %s\n", run.problem.c_str());
    return kFailureStatus;
  }
  std::printf("%s: %zu records up to t = %s (%s)\n", dir.c_str(), run.result.records.size(),
              cell::protocol::TimeOfStep(run.result.steps).c_str(),
              std::string(cell::OutcomeName(run.result.outcome)).c_str());
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
