#include "sweep/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/command_line.h"
#include "sweep/usage_error.h"

namespace cell::sweep {

namespace {

enum LongOnly : int { kBase = 256, kVary, kShard };

const option kOptions[] = {
    {"base", required_argument, nullptr, kBase},  {"vary", required_argument, nullptr, kVary},
    {"jobs", required_argument, nullptr, 'j'},    {"shard", required_argument, nullptr, kShard},
    {"output", required_argument, nullptr, 'o'},  {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},       {nullptr, 0, nullptr, 0},
};

// A decimal number with an optional sign, or nullopt; a value too large for
// 64 bits counts as malformed.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

unsigned ParseJobs(std::string_view text) {
  const std::optional<std::int64_t> n = WholeNumber(text);
  if (!n) throw UsageError("-j needs a whole number, not '" + std::string(text) + "'");
  if (*n < 1) throw UsageError("-j N needs N >= 1, not " + std::to_string(*n));
  return static_cast<unsigned>(std::min<std::int64_t>(*n, 1 << 20));
}

Shard ParseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::optional<std::int64_t> i = slash == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(0, slash));
  const std::optional<std::int64_t> n = slash == std::string_view::npos ? std::nullopt : WholeNumber(text.substr(slash + 1));
  if (!i || !n) throw UsageError("--shard needs I/N with whole numbers I and N, not '" + std::string(text) + "'");
  if (*n < 1) throw UsageError("--shard I/N needs N >= 1, not " + std::to_string(*n));
  if (*i < 0 || *i >= *n) throw UsageError("--shard I/N needs 0 <= I < N, not " + std::string(text));
  return {static_cast<std::uint64_t>(*i), static_cast<std::uint64_t>(*n)};
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* const argv[]) {
  CommandLine cl;
  optind = 0;  // full reinitialisation of getopt's state
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":hVj:o:", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kBase: cl.base = optarg; break;
      case kVary: cl.varies.emplace_back(optarg); break;
      case kShard:
        cl.slurmShard = std::string_view(optarg) == "slurm";
        if (!cl.slurmShard) cl.shard = ParseShard(optarg);
        break;
      case 'j': cl.jobs = ParseJobs(optarg); break;
      case 'o': cl.outputDir = optarg; break;
      case 'h': cl.help = true; break;
      case 'V': cl.version = true; break;
      case ':': throw UsageError("option " + RefusedOption(argc, argv) + " needs a value");
      default: throw UsageError("unknown option " + RefusedOption(argc, argv));
    }
  }
  if (optind < argc) throw UsageError("unexpected argument '" + std::string(argv[optind]) + "'");
  if (!cl.help && !cl.version && !cl.outputDir) throw UsageError("missing -o DIR, the directory for the results");
  if (cl.outputDir && cl.outputDir->empty()) throw UsageError("-o needs a directory name");
  return cl;
}

std::string UsageText() {
  return R"(Usage: cellsweep [OPTIONS] -o DIR
Run the cell ion-balance simulator over a grid of parameter values.

  --base FILE       parameter file to start from (default: datap.txt)
  --vary NAME=SPEC  vary parameter NAME (one of the 24 names of the
                    parameter file: na0 k0 cl0 l0 B0 kv naInit kInit lInit
                    clInit alpha beta gamma pna pk pl pcl inc ikc ilc inkcc
                    ilkcc kp hp); repeatable. SPEC is
                      v1,v2,...       the listed values
                      FROM:TO:N       N evenly spaced values, ends included
                      FROM:TO:N:log   N log-spaced values, both ends > 0
                    hp takes integers only
  -j, --jobs N      run N simulations at a time (default: all cores)
      --shard I/N   run only the points whose number is I modulo N
      --shard slurm take I and N from the Slurm job array this task belongs
                    to and write DIR/shard-IIII-of-NNNN (DIR is shared by
                    the array's tasks)
  -o, --output DIR  write the results to DIR (new or empty)
  -h, --help        show this help and exit
  -V, --version     show the version and exit

The points are the cartesian product of the varied values, numbered from 0
with the last --vary changing fastest. Each point gets DIR/<point>/datap.txt
and the simulator's DIR/<point>/resp.txt; DIR/summary.csv has a row per point.
Exit status: 0 when every point ran (a point's fault is a result), 2 for a
usage error, the fault code when the base file cannot be read, 1 when a
result file cannot be written.

Examples:
  cellsweep --base datap.txt --vary beta=0.01:0.05:5 --vary inkcc=0,1e-8,2e-8 -o pump-nkcc
  sbatch --array=0-63 --wrap 'cellsweep --vary beta=0.01:0.05:400 --shard slurm -o results'
)";
}

}  // namespace cell::sweep
