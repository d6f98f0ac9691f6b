// cellsteady: the steady state of a cell (the resting state a run settles
// in), its eigenvalues and stability, and the branch of steady states as
// one parameter moves.
#include <getopt.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/command_line.h"
#include "base/faults.h"
#include "base/file_replace.h"
#include "base/shortest_text.h"
#include "run/simulate.h"
#include "steady/cell_branch.h"
#include "steady/steady_report.h"
#include "steady/steady_state.h"
#include "sweep/parameter_file.h"

namespace {

namespace fs = std::filesystem;

// Status 2 covers a bad command line, an output file that exists without --force, and a
// ParameterError thrown while solving. A parameter file that cannot be read exits with its own
// fault code instead.
constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

using cell::UsageError;

// Holds the argument of --continue. ParseContinuation refuses equal ends, so a value that reaches
// the solver has from and to apart; from may be the larger one, as in k0=20:1, which asks for a
// downward move.
struct Continuation {
  std::string name;
  double from = 0.0, to = 0.0;
};

struct CommandLine {
  std::string base = "datap.txt";
  std::string outputDir = ".";
  // Empty means that no branch was asked for: branch.csv is then neither checked for, computed nor
  // written.
  std::optional<Continuation> follow;
  bool force = false;  // replace files that exist
  bool help = false, version = false;
};

// The exit statuses and file names promised here are produced in Run, so a change to either has to
// be made in both places.
const char* const kUsage = R"(Usage: cellsteady [--base FILE] [-o DIR] [--continue NAME=FROM:TO] [--force]
The steady state of a cell: the state at which every ion's net flux is zero,
with the impermeant anion's charge of the initial state (the quantity a run
conserves), its eigenvalues, whether it is stable, the slowest relaxation
time and whether the Euler step of 0.1 is stable there.

  --base FILE     the parameter file (default: datap.txt)
  -o DIR, --output DIR
                  where steady.json and steady.csv go (default: the current
                  directory; created if missing)
  --force         replace steady.json, steady.csv and branch.csv where they
                  exist (without it, a file that exists is refused)
  --continue NAME=FROM:TO
                  also follow the steady state as parameter NAME moves from
                  FROM to TO (pseudo-arclength continuation, folds and Hopf
                  points marked) into DIR/branch.csv; NAME is a parameter
                  of the medium or of the membrane (not kv, naInit, kInit,
                  lInit, clInit or hp). Draw it with cellplot --branch.
  -h, --help      this text
  -V, --version   the version

Exit status: 0 when the steady state was computed or it was found that
there is none (the outcome is printed and is "none" in steady.json); 1 when
nothing could be computed (an initial state that cannot be set up, files
that cannot be written); 2 for a usage error or a file to write that exists
without --force; a parameter file that cannot be read exits with its fault
code (2 to 5, 106).

Examples:
  cellsteady --base examples/datap.txt -o rest
  cellsteady --base examples/datap.txt -o rest-k0 --continue k0=1:20
  cellplot --branch rest-k0/branch.csv -o rest-k0/branch.png
)";

// The caller passes in what the name of the part being read, so that k0=1:x is reported as
// "--continue's TO is not a number: 'x'".
double Number(std::string_view text, const std::string& what) {
  const std::optional<double> x = cell::ParseFiniteNumber(text);
  if (!x) throw UsageError(what + " is not a number: '" + std::string(text) + "'");
  return *x;
}

Continuation ParseContinuation(std::string_view text) {
  // The colon is looked for from the equals sign on, so one inside the name is not taken for the
  // separator. Without an equals sign the search merely needs a valid start, since the test below
  // refuses the text anyway. For k0=1:20, eq is 2 and colon is 4: the name is k0, FROM is the one
  // character at 3 and TO is everything from 5.
  const std::size_t eq = text.find('='), colon = text.find(':', eq == std::string_view::npos ? 0 : eq);
  if (eq == std::string_view::npos || colon == std::string_view::npos || eq == 0) {
    throw UsageError("--continue needs NAME=FROM:TO, not '" + std::string(text) + "'");
  }
  Continuation c;
  c.name = std::string(text.substr(0, eq));
  c.from = Number(text.substr(eq + 1, colon - eq - 1), "--continue's FROM");
  c.to = Number(text.substr(colon + 1), "--continue's TO");
  if (c.from == c.to) throw UsageError("--continue needs FROM and TO to differ");
  return c;
}

CommandLine Parse(int argc, char* argv[]) {
  // Long options without a short form get values from 1000 up, clear of the character codes that
  // stand for the short ones.
  enum { kBase = 1000, kContinue, kForce };
  static const option kOptions[] = {{"base", required_argument, nullptr, kBase},
                                    {"continue", required_argument, nullptr, kContinue},
                                    {"output", required_argument, nullptr, 'o'},
                                    {"force", no_argument, nullptr, kForce},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  CommandLine cl;
  // The leading colon in the short options makes getopt report a missing argument as ':' and an
  // unknown option as '?'. The switch below names neither, so they would go to Common along with
  // -h and -V.
  cell::OptionReader options(argc, argv, 1, ":hVo:", kOptions);
  // A repeated option overwrites the earlier value, so the last one counts.
  for (int c; (c = options.Next()) != -1;) {
    switch (c) {
      case kBase: cl.base = optarg; break;
      case kContinue: cl.follow = ParseContinuation(optarg); break;
      case 'o': cl.outputDir = optarg; break;
      case kForce: cl.force = true; break;
      default: options.Common(c, cl.help, cl.version);
    }
  }
  options.RefuseOperands();
  if (cl.outputDir.empty()) throw UsageError("-o needs a directory name");
  return cl;
}

// Goes over the points twice: first for the kinds of point worth naming, then for changes in the
// stability of the Euler step, which are found by comparing neighbours.
std::string BranchSummary(const cell::steady::CellBranch& b, const Continuation& c) {
  std::string out = "Branch in " + c.name + " from " + cell::ShortestText(c.from) + " to " + cell::ShortestText(c.to) +
                    ": ";
  // With no points, the reason for stopping is all there is to tell.
  if (b.branch.points.empty()) return out + b.branch.stop + "\n";
  out += std::to_string(b.branch.points.size()) + " points; " + b.branch.stop + "\n";
  int special = 0;
  for (const cell::steady::BranchPoint& p : b.branch.points) {
    using cell::steady::PointKind;
    if (p.kind != PointKind::kFold && p.kind != PointKind::kHopf && p.kind != PointKind::kStabilityChange) continue;
    ++special;
    out += "  " + std::string(cell::steady::PointKindName(p.kind)) + " at " + c.name + " = " +
           cell::ShortestText(p.p) + "\n";
  }
  if (special == 0) out += "  no fold, Hopf point or change of stability on the branch\n";
  const auto& points = b.branch.points;
  // Starts at 1 because each point is compared with the one before it, so a branch of one point
  // gives no line. The change is located only to the interval between two points: if the step is
  // stable at 4.5 and not at 5, the line says it is not stable from 5 on, between 4.5 and 5.
  for (std::size_t i = 1; i < points.size(); ++i) {
    const cell::steady::Stability &before = points[i - 1].stability, &after = points[i].stability;
    if (before.eulerStable == after.eulerStable) continue;
    out += "  the Euler step of " + cell::ShortestText(after.stepLength) + (after.eulerStable ? " is" : " is not") +
           " stable from " + c.name + " = " + cell::ShortestText(points[i].p) + " on (between " +
           cell::ShortestText(points[i - 1].p) + " and " + cell::ShortestText(points[i].p) + ")\n";
  }
  return out;
}

int Run(int argc, char* argv[]) {
  CommandLine cl;
  try {
    cl = Parse(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellsteady: %s (try 'cellsteady --help')\n", e.what());
    return kUsageStatus;
  }
  if (cell::PrintHelpOrVersion(cl.help, cl.version, "cellsteady", kUsage, CELLBALANCE_VERSION)) return 0;
  // As every writer of the programs: no file that exists is replaced
  // unless asked for.
  std::string existing;
  // branch.csv counts only with --continue, as it is not written otherwise. The name is compared
  // through a string_view because two char pointers would compare by address. Checking before the
  // parameter file is read means that a refusal costs no computation.
  for (const char* name : {"steady.json", "steady.csv", "branch.csv"}) {
    std::error_code error;
    const fs::path path = fs::path(cl.outputDir) / name;
    if ((name != std::string_view("branch.csv") || cl.follow) && fs::exists(path, error)) {
      existing += (existing.empty() ? "" : " and ") + path.string();
    }
  }
  if (!existing.empty() && !cl.force) {
    std::fprintf(stderr, "cellsteady: %s exists; choose another place with -o DIR, or replace it with --force\n",
                 existing.c_str());
    return kUsageStatus;
  }
  const cell::ParameterReading reading = cell::ReadParameterFile(cl.base, cell::kBaseFileMaxBytes);
  if (!reading.parameters) {
    // As every program that reads a base file: the shared message, and the
    // fault code as the exit status.
    std::fprintf(stderr, "cellsteady: %s\n", cell::sweep::BaseFileMessage(cl.base, reading).c_str());
    return reading.faultCode;
  }
  const cell::Parameters& p = *reading.parameters;
  try {
    // Results gather in text and files, and nothing is written or printed until the steady state
    // and the branch are both done. An exception from either one leaves the files on disk as they
    // were.
    const cell::steady::SteadyState steady = cell::steady::FindSteadyState(p);
    std::string text = cell::steady::SteadyText(steady, p.title);
    std::vector<std::pair<std::string, std::string>> files = {{"steady.json", cell::steady::SteadyJson(steady, p.title)},
                                                              {"steady.csv", cell::steady::SteadyCsv(steady)}};
    if (cl.follow) {
      const cell::steady::CellBranch branch = cell::steady::FollowCellBranch(p, cl.follow->name, cl.follow->from, cl.follow->to);
      text += BranchSummary(branch, *cl.follow);
      // BranchCsv needs the system, so a branch that has none still gets its summary but no file.
      if (branch.system) {
        files.emplace_back("branch.csv", cell::steady::BranchCsv(branch.branch, *branch.system, cl.follow->name));
      }
    }
    std::error_code error;
    // An existing directory leaves error clear, so a second run into the same place passes.
    fs::create_directories(cl.outputDir, error);
    if (error) throw std::runtime_error("cannot create " + cl.outputDir + ": " + error.message());
    std::vector<cell::FileContent> contents;
    for (const auto& [name, bytes] : files) contents.push_back({(fs::path(cl.outputDir) / name).string(), bytes});
    // A returned text means failure; throwing it takes the same exit as the other failures, with
    // status 1.
    if (const std::optional<std::string> failure = cell::ReplaceFiles(contents, "cellsteady")) {
      throw std::runtime_error(*failure);
    }
    // Printed only once the files are in place, so a failed write does not follow a report of
    // success.
    std::fputs(text.c_str(), stdout);
    std::string written = "Written:";
    for (const cell::FileContent& f : contents) written += " " + f.path;
    std::puts(written.c_str());
  } catch (const cell::ParameterError& e) {
    // Handlers are tried in order, so this one has to stay ahead of std::exception for a refused
    // parameter to exit with 2 and not 1.
    std::fprintf(stderr, "cellsteady: %s (try 'cellsteady --help')\n", e.what());
    return kUsageStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cellsteady: %s\n", e.what());
    return kFailureStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
