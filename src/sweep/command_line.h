// The command line of cellsweep.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep_plan.h"

namespace cell::sweep {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string base = "datap.txt";
  std::vector<std::string> varies;  // NAME=SPEC, in command-line order
  std::optional<unsigned> jobs;     // default: all cores
  Shard shard;
  bool slurmShard = false;  // --shard slurm: the shard comes from the job array
  std::optional<std::string> outputDir;
};

// Parses GNU-style options (getopt_long: long options may be abbreviated and
// take "--opt=value" or "--opt value"; options and arguments may mix):
//   --base FILE, --vary NAME=SPEC (repeatable), -j/--jobs N, --shard I/N
//   or --shard slurm (read from the environment by SlurmArrayShard),
//   -o/--output DIR, -h/--help, -V/--version.
// Checks only the shape of each value (the SPECs are checked by BuildPlan).
// Throws UsageError for an unknown option, a missing or malformed value,
// N < 1 in -j or --shard, I >= N, an argument that is not an option, and a
// missing -o unless --help or --version is given.
CommandLine ParseCommandLine(int argc, char* const argv[]);

// The text of --help.
std::string UsageText();

}  // namespace cell::sweep
