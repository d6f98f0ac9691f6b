// The command line of cellsweep: a sweep, or one of the subcommands
// "merge" and "show".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sweep/sweep_plan.h"

namespace cell::sweep {

enum class Command { kSweep, kMerge, kShow };

// What `show` writes.
enum class ShowWhat { kBothFiles, kDatapToOutput, kRespToOutput };

struct CommandLine {
  Command command = Command::kSweep;
  bool help = false;
  bool version = false;

  // A sweep.
  std::optional<std::string> base;  // default datap.txt
  std::vector<std::string> varies;  // NAME=SPEC, in command-line order
  std::optional<std::string> sample;
  std::vector<std::string> ranges;
  std::optional<std::uint64_t> seed;
  std::optional<std::string> points;  // a --points file
  std::optional<std::string> protocol;  // --protocol FILE: every point runs it
  std::optional<unsigned> jobs;       // default: all cores
  std::optional<Shard> shard;         // default 0/1
  bool slurmShard = false;            // --shard slurm: the shard comes from the job array
  std::optional<std::string> outputDir;
  bool resume = false;
  bool files = false;
  bool force = false;  // show: replace datap.txt and resp.txt where they exist
  bool noFiles = false;  // --no-files: a resume writes no files although the sweep did
  bool steady = false;   // --steady: each point's steady state is stored too

  // merge OUT DB...: outputDir is OUT.
  std::vector<std::string> inputs;

  // show DIR POINT: inputs holds DIR; outputDir where the files go.
  std::uint64_t point = 0;
  ShowWhat show = ShowWhat::kBothFiles;

  // True when the command line says anything about the design or the base.
  bool GivesDesign() const {
    return base || !varies.empty() || sample || !ranges.empty() || seed || points || protocol;
  }
};

// Parses GNU-style options (getopt_long: long options may be abbreviated and
// take "--opt=value" or "--opt value"; options and arguments may mix).
// A sweep: --base FILE, --vary NAME=SPEC (repeatable), --design KIND:N (or
// the old spelling --sample, with a note on standard error),
// --range NAME=FROM:TO[:log] (repeatable), --seed S, --points FILE,
// --protocol FILE, --steady,
// -j/--jobs N, --shard I/N or --shard slurm (read from the environment by
// SlurmArrayShard), --resume, --files, --no-files, -o/--output DIR,
// -h/--help, -V/--version.
// "merge OUT DB..." and "show DIR POINT [--datap | --resp] [-o DIR] [--force]" as the
// first arguments. Checks only the shape of each value (the design is
// checked by Design). Throws UsageError for an unknown option, a missing or
// malformed value, -j outside 1..kMaxJobs, I >= N in --shard, a stray argument, and a
// missing -o unless --help or --version is given.
CommandLine ParseCommandLine(int argc, char* const argv[]);

// The text of --help.
std::string UsageText();

}  // namespace cell::sweep
