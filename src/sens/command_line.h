// The command line of cellsens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sens/outputs.h"

namespace cell::sens {

struct SensCommandLine {
  bool help = false;
  bool version = false;
  bool analyze = false;  // cellsens analyze DIR
  bool resume = false;   // --resume -o DIR
  std::string base = "datap.txt";
  bool baseGiven = false;
  std::vector<std::string> ranges;     // NAME=FROM:TO[:log] or all=FACTOR, in order
  std::optional<std::string> method;   // sobol:N or morris:R[:LEVELS]
  std::optional<std::uint64_t> seed;
  std::optional<std::string> protocol;  // --protocol FILE
  std::vector<OutputSpec> outputs;  // default: the final state and OSOR
  std::optional<unsigned> jobs;           // default: all cores
  std::uint64_t shardIndex = 0, shardCount = 1;
  bool shardGiven = false;
  bool slurmShard = false;  // --shard slurm: the shard of this task of a Slurm job array
  bool designGiven = false;  // --base, --range, --design or --seed given
  unsigned replicates = 1000;
  bool replicatesGiven = false;  // --bootstrap on the command line
  std::optional<std::string> dir;  // -o DIR, or the DIR of analyze
};

// Reads GNU-style options (getopt_long):
//   cellsens [--base FILE] --range NAME=SPEC... --design D [--seed S]
//            [--quantity NAME[,NAME...]]... [--bootstrap B] [-j N] [--shard I/N] -o DIR
//   cellsens --resume -o DIR [--quantity ...] [--bootstrap B] [-j N]
//   cellsens --resume (the whole design as above) -o DIR
// --shard takes I/N or "slurm".
//   cellsens analyze DIR [--quantity ...] [--bootstrap B] [-j N]
// Checks each value's shape and the names of the outputs; the ranges are
// checked against the base file later (ResolveRanges). Throws
// UsageError with one line.
SensCommandLine ParseSensCommandLine(int argc, char* const argv[]);

std::string SensUsageText();

}  // namespace cell::sens
