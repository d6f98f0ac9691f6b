#include "sens/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/command_line.h"
#include "sens/study.h"
#include "sens/study_options.h"

namespace cell::sens {

namespace {



enum LongOnly : int { kBase = 256, kRange, kMethod, kSeed, kOutputs, kShard, kResume, kBootstrap };

const option kOptions[] = {
    {"base", required_argument, nullptr, kBase},        {"range", required_argument, nullptr, kRange},
    {"method", required_argument, nullptr, kMethod},    {"seed", required_argument, nullptr, kSeed},
    {"output", required_argument, nullptr, kOutputs},   {"jobs", required_argument, nullptr, 'j'},
    {"shard", required_argument, nullptr, kShard},      {"resume", no_argument, nullptr, kResume},
    {"bootstrap", required_argument, nullptr, kBootstrap}, {"dir", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},                {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

std::optional<std::uint64_t> Whole(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t PositiveWhole(std::string_view option, std::string_view text, std::uint64_t max) {
  const auto n = Whole(text);
  if (!n) throw UsageError(std::string(option) + " needs a whole number, not '" + std::string(text) + "'");
  if (*n < 1 || *n > max) {
    throw UsageError(std::string(option) + " needs a number from 1 to " + std::to_string(max) + ", not " +
                     std::string(text));
  }
  return *n;
}

void AddOutputs(std::string_view list, std::vector<OutputSpec>& outputs) {
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const auto spec = ParseOutput(name);
    if (!spec) {
      throw UsageError("--output: unknown output '" + std::string(name) +
                       "' (U na k l cl V/A OSOR t_low_na, NAME@R, net|influx|efflux.ION.PATHWAY)");
    }
    if (std::none_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.name == spec->name; })) {
      outputs.push_back(*spec);
    }
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

SensCommandLine ParseSensCommandLine(int argc, char* const argv[]) {
  SensCommandLine cl;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "analyze") == 0) {
    cl.analyze = true;
    first = 2;
  }
  std::vector<char*> args(argv + first, argv + argc);
  args.insert(args.begin(), argv[0]);
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  optind = 0;
  opterr = 0;
  std::vector<std::string> operands;
  bool designGiven = false;
  for (;;) {
    const int c = getopt_long(count, args.data(), ":hVj:o:", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case kBase: cl.base = optarg; cl.baseGiven = designGiven = true; break;
      case kRange: cl.ranges.emplace_back(optarg); designGiven = true; break;
      case kMethod: cl.method = optarg; designGiven = true; break;
      case kSeed: {
        const auto seed = Whole(optarg);
        if (!seed) throw UsageError("--seed needs a whole number from 0 to 2^64 - 1, not '" + std::string(optarg) + "'");
        cl.seed = *seed;
        designGiven = true;
        break;
      }
      case kOutputs: AddOutputs(optarg, cl.outputs); break;
      case kShard: {
        const std::string_view text = optarg;
        if (text == "slurm") {
          cl.slurmShard = cl.shardGiven = true;
          break;
        }
        const std::size_t slash = text.find('/');
        const auto i = slash == std::string_view::npos ? std::nullopt : Whole(text.substr(0, slash));
        const auto n = slash == std::string_view::npos ? std::nullopt : Whole(text.substr(slash + 1));
        if (!i || !n || *n < 1 || *i >= *n) {
          throw UsageError("--shard needs I/N with whole numbers 0 <= I < N, not '" + std::string(text) + "'");
        }
        cl.shardIndex = *i;
        cl.shardCount = *n;
        cl.shardGiven = true;
        break;
      }
      case kResume: cl.resume = true; break;
      case kBootstrap: cl.replicates = static_cast<unsigned>(PositiveWhole("--bootstrap", optarg, 100000)); break;
      case 'j': cl.jobs = static_cast<unsigned>(PositiveWhole("-j", optarg, 4096)); break;
      case 'o': cl.dir = optarg; break;
      case 'h': cl.help = true; break;
      case 'V': cl.version = true; break;
      case ':': throw UsageError("option " + RefusedOption(count, args.data()) + " needs a value");
      default: throw UsageError("unknown option " + RefusedOption(count, args.data()));
    }
  }
  for (int i = optind; i < count; ++i) operands.emplace_back(args[static_cast<std::size_t>(i)]);
  if (cl.help || cl.version) return cl;

  if (cl.analyze) {
    if (operands.size() != 1 || cl.dir) throw UsageError("analyze needs one directory: cellsens analyze DIR");
    if (designGiven || cl.resume || cl.shardGiven) {
      throw UsageError("analyze reads the design from DIR/sweep.db; give only --output, --bootstrap and -j");
    }
    cl.dir = operands[0];
  } else {
    if (!operands.empty()) throw UsageError("unexpected argument '" + operands[0] + "'");
    if (!cl.dir || cl.dir->empty()) throw UsageError("missing -o DIR, the directory for the runs and the results");
    if (cl.resume && designGiven && (!cl.method || cl.ranges.empty())) {
      throw UsageError("--resume takes the design from DIR/sweep.db, or the whole design (--method and --range) "
                       "as the study was started");
    }
    if (!cl.resume || designGiven) {
      if (!cl.method) throw UsageError("missing --method sobol:N or morris:R[:LEVELS]");
      Study probe;
      ParseMethod(*cl.method, probe);
      if (cl.ranges.empty()) throw UsageError("missing --range NAME=FROM:TO[:log] (or --range all=FACTOR)");
    }
  }
  cl.designGiven = designGiven;
  if (cl.outputs.empty()) {
    for (const std::string_view name : kDefaultOutputs) cl.outputs.push_back(*ParseOutput(name));
  }
  return cl;
}

std::string SensUsageText() {
  return R"(Usage: cellsens [OPTIONS] --range NAME=FROM:TO[:log]... --method M -o DIR
       cellsens --resume -o DIR
       cellsens analyze DIR
Rank the parameters of the cell ion-balance simulator by their influence on
its outcome: Sobol indices (Saltelli sampling) or Morris screening.

  --base FILE          parameter file to start from (default: datap.txt)
  --range NAME=FROM:TO[:log]
                       study parameter NAME over FROM..TO (log: evenly in
                       the logarithm, both ends > 0); repeatable; any of the
                       23 real parameters of the file (not hp)
  --range all=FACTOR   study every transport constant (alpha beta pna pk
                       pl pcl inc ikc ilc inkcc ilkcc kp) with a value v > 0
                       from v/FACTOR to v*FACTOR on a log scale (one also
                       named on its own takes its own range)
  --range real=FACTOR  the same for all 23 real parameters
  --method sobol:N     Sobol indices from N samples (N >= 16; N (k + 2)
                       runs for k parameters): S1 by Saltelli 2010, ST by
                       Jansen 1999
  --method morris:R[:LEVELS]
                       Morris screening with R trajectories (R >= 4; R (k + 1)
                       runs) on an even number of LEVELS (default 4): mu*
                       and sigma (Campolongo 2007)
  --seed S             seed of the Morris trajectories and the bootstrap
                       (default 0); the same seed gives the same results
                       with any -j and any sharding
  --output NAME[,NAME...]
                       the outputs to analyse (repeatable; default: na k l
                       cl V/A U OSOR, the final state): U na k l cl V/A,
                       OSOR, t_low_na (time of low sodium), NAME@R (NAME, or
                       prna prk prl prcl, in record R), and
                       net|influx|efflux.ION.PATHWAY for a flux of the
                       closing report (ION na k l cl; PATHWAY pumpn pumpl
                       channel nc lc ln kc nkcc lkcc), e.g. net.na.channel
  --bootstrap B        bootstrap resamples for the 95% intervals (default 1000)
  -j, --jobs N         run N simulations at a time (default: all cores)
      --shard I/N      run only the runs whose number is I modulo N (no
                       analysis; merge the shards with cellsweep merge);
                       --shard slurm: the shard of this task of a Slurm job
                       array, into DIR/shard-I-of-N
      --resume         run the runs DIR/sweep.db is still missing, then
                       analyse; with the whole design given, also starts
                       the study when DIR holds none yet
  -o, --dir DIR        the runs go to DIR/sweep.db (new or empty DIR), the
                       results to DIR/indices.csv and DIR/indices.png,
                       .svg, .pdf
  -h, --help           show this help and exit
  -V, --version        show the version and exit

A sample (Sobol) or trajectory (Morris) with a run that faulted, hit the
range limit or has no value for an output is dropped whole for that
output; the table says how many, and more than 5% is a warning.

Examples:
  cellsens --base examples/datap.txt --range beta=0.02:0.06 \
      --range inkcc=1e-9:1e-7:log --method sobol:1024 -o pump-study
  cellsens --base examples/datap.txt --range all=2 --method morris:20 \
      --output na,U,net.na.channel -o screen
  cellsens analyze pump-study --output na@5,OSOR
  cellsens --resume -o pump-study        (after Ctrl-C or a crash)
  cellsens ... --shard 0/3 -o part0      (and 1/3, 2/3 elsewhere), then
      cellsweep merge whole part0 part1 part2 && cellsens analyze whole

Exit status: 0 on success, 2 for a usage error (nothing is written), the
fault code when the base file cannot be read, 1 when a file cannot be
written.
)";
}

}  // namespace cell::sens
