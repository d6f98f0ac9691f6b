// cellbalance: reads datap.txt, writes resp.txt, in the working directory.
//
// The run itself takes no arguments. -h/--help and -V/--version print and
// end without touching any file; any other argument is refused (exit 2)
// before anything is opened, so a mistyped option never replaces resp.txt.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/printable.h"
#include "run/file_run.h"

namespace {

constexpr int kUsageStatus = 2;

constexpr const char* kHelpText =
    "Usage: cellbalance\n"
    "       cellbalance --help | --version\n"
    "Simulates the ion and water balance of one animal cell in a medium of\n"
    "fixed composition. Reads the parameter file datap.txt in the current\n"
    "directory and writes the result file resp.txt there: a time course of\n"
    "internal Na, K, Li, Cl, the cell volume and the membrane potential, then\n"
    "a closing report of every ion's fluxes by pathway.\n"
    "\n"
    "The run takes no arguments and asks nothing.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Examples:\n"
    "  cd run1 && cellbalance        run on run1/datap.txt, write run1/resp.txt\n"
    "  cellplot run1/resp.txt -o run1.png    draw the result\n"
    "\n"
    "A fault stops the run with one line on standard output,\n"
    "\"Runtime error NNN at SSSS:OOOO.\", one line in plain words on standard\n"
    "error (which value of datap.txt, which file, or what was being computed\n"
    "and when), and the fault code NNN as exit status. After a complete run\n"
    "nothing is printed on standard output and the exit status is 0; an hp\n"
    "below 1, BAD INITIAL DATA and a RANGE LIMIT draw a warning on standard\n"
    "error that names the values behind them.\n"
    "See cellbalance(1) for the parameter file, the result file and the faults.\n";

// What the command line asks for.
enum class Request { kRun, kHelp, kVersion, kRefused };

// A long option may be abbreviated to any prefix of at least "--h" / "--v".
bool IsLongOption(std::string_view argument, std::string_view name) {
  return argument.size() > 2 && argument.starts_with("--") && name.starts_with(argument.substr(2));
}

Request ReadArguments(int argc, char** argv, std::string& refused) {
  Request request = Request::kRun;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || IsLongOption(argument, "help")) {
      if (request == Request::kRun) request = Request::kHelp;
    } else if (argument == "-V" || IsLongOption(argument, "version")) {
      if (request == Request::kRun) request = Request::kVersion;
    } else {
      refused = argument;
      return Request::kRefused;
    }
  }
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  std::string refused;
  switch (ReadArguments(argc, argv, refused)) {
    case Request::kHelp:
      std::fputs(kHelpText, stdout);
      return 0;
    case Request::kVersion:
      std::puts("cellbalance " CELLBALANCE_VERSION);
      return 0;
    case Request::kRefused: {
      const bool option = refused.size() > 1 && refused[0] == '-';
      std::fprintf(stderr, "cellbalance: %s '%s': the program takes no arguments; it reads datap.txt in the current "
                   "directory (try 'cellbalance --help')\n",
                   option ? "unknown option" : "unexpected argument", cell::Printable(refused).c_str());
      return kUsageStatus;
    }
    case Request::kRun:
      break;
  }
  // A write to a pipe whose reader has gone must fail with its error number
  // (EPIPE), which stops the run as a file fault with its console line, as
  // every other error of the system does; by default the signal would end
  // the process silently first.
  std::signal(SIGPIPE, SIG_IGN);
  const cell::RunOutcome outcome = cell::RunSimulation(cell::RunPlace{});
  if (!outcome.consoleLine.empty()) {
    std::fwrite(outcome.consoleLine.data(), 1, outcome.consoleLine.size(), stdout);
    std::fflush(stdout);
  }
  // Standard output carries only the console line; the words go beside it.
  for (const std::string& warning : outcome.warnings) std::fprintf(stderr, "cellbalance: warning: %s\n", warning.c_str());
  if (!outcome.explanation.empty()) std::fprintf(stderr, "cellbalance: %s\n", outcome.explanation.c_str());
  return outcome.exitStatus;
}
