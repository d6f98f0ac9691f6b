// The command line of cellfit.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cell::fit {

struct CommandLine {
  bool help = false, version = false;
  std::string base = "datap.txt";
  std::optional<std::string> data;
  std::optional<std::string> protocol;  // --protocol FILE
  std::vector<std::string> fits;  // --fit values, in order
  std::size_t starts = 1;
  bool lhs = false;               // --design lhs (default sobol)
  std::optional<unsigned> jobs;   // default: all cores
  bool profile = false;
  std::optional<std::string> outputDir;
};

// Parses GNU-style options (getopt_long: long options may be abbreviated and
// take "--opt=value" or "--opt value"): --base FILE, --data FILE,
// --protocol FILE, --fit SPEC (repeatable), --design sobol:K|lhs:K (the old --starts K and --design
// sobol|lhs still work, with a note), -j/--jobs N, --profile,
// -o/--output DIR,
// -h/--help, -V/--version. Checks the shape of the values only (the --fit
// specs need the base file: ParseFitOptions). Throws UsageError for an
// unknown option, a missing or malformed value, K or N out of range, an
// argument that is not an option, and a missing --data, --fit or -o unless
// --help or --version is given.
CommandLine ParseCommandLine(int argc, char* const argv[]);

// The text of --help.
std::string UsageText();

}  // namespace cell::fit
