/*
 * Turns the arguments of cellsens into a SensCommandLine or throws UsageError. One pass over the
 * options stores their values and notes which kinds were given; rules that span several options
 * are tested after the pass, so the order of the options does not matter to them. A request for
 * help or the version returns between the two stages. Quantity names become OutputSpecs during the
 * pass, are then adapted to a protocol if design options were given, and fall back to the defaults
 * when none was named. Ranges are collected here as plain text.
 */
#include "sens/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "base/command_line.h"
#include "sens/study.h"
#include "sens/study_options.h"

namespace cell::sens {

namespace {

// Numbering starts at 256, above the value of any option letter, so that these codes and letters
// such as 'j' can share one switch without clashing.
enum LongOnly : int { kBase = 256, kRange, kDesign, kMethod, kSeed, kQuantity, kOutput, kDir, kShard, kResume, kBootstrap, kProtocol };

// --jobs, --help and --version return their short letters, so both spellings reach the same case.
// --output has its own code instead of 'o', because its argument may also be a list of quantities
// while that of -o is taken as a directory. The entry of nulls ends the table, as getopt_long
// requires.
const option kOptions[] = {
    {"base", required_argument, nullptr, kBase},        {"range", required_argument, nullptr, kRange},
    {"design", required_argument, nullptr, kDesign},    {"method", required_argument, nullptr, kMethod},
    {"seed", required_argument, nullptr, kSeed},        {"quantity", required_argument, nullptr, kQuantity},
    {"output", required_argument, nullptr, kOutput},    {"jobs", required_argument, nullptr, 'j'},
    {"shard", required_argument, nullptr, kShard},      {"resume", no_argument, nullptr, kResume},
    {"bootstrap", required_argument, nullptr, kBootstrap}, {"dir", required_argument, nullptr, kDir},
    {"protocol", required_argument, nullptr, kProtocol},
    {"help", no_argument, nullptr, 'h'},                {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// True when every comma-separated name of `list` is a quantity: then an
// --output is the old spelling of --quantity.
bool AllQuantities(std::string_view list) {
  for (;;) {
    const std::size_t comma = list.find(',');
    // One name that ParseOutput rejects makes the whole text a directory. Conversely, a directory
    // called sodium can be given with -o but not with --output.
    if (!ParseOutput(list.substr(0, comma), true)) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

// Appends to what earlier options collected, so repeated --quantity options add up in the order
// given. An unknown name throws even if names before it were already appended; the exception ends
// the parse, so the partial list is not used.
void AddOutputs(std::string_view list, std::vector<OutputSpec>& outputs) {
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma, comma is npos and substr takes the whole rest, so the last name follows the
    // same path as the others. For "sodium,osor" the comma is at 6, and removing 7 characters
    // leaves "osor".
    const std::string_view name = list.substr(0, comma);
    const auto spec = ParseOutput(name, true);
    if (!spec) {
      // At most 60 characters of the name are echoed, which keeps a very long argument from
      // swamping the message.
      throw UsageError("--quantity: unknown quantity '" + std::string(name.substr(0, 60)) +
                       "' (sodium potassium lithium chloride potential_mv volume_per_anion_x1000 osor "
                       "low_sodium_time, NAME@R, TABLE_ION_PATHWAY, steady_NAME; or resp.txt's names na k l cl U V/A)");
    }
    // Compares the parsed name, not the typed text, so two spellings that parse to the same name
    // count once. The first one keeps its place: sodium,osor,sodium gives sodium, osor.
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
  // The word counts only as the first argument. Anywhere later it is an operand, which a study run
  // refuses below.
  if (argc > 1 && std::strcmp(argv[1], "analyze") == 0) {
    cl.analyze = true;
    first = 2;
  }
  // Scanning starts at first, past the word analyze. In getopt's notation the leading colon
  // suppresses its own messages and has a missing argument reported as ':', which ends up in the
  // default case.
  OptionReader options(argc, argv, first, ":hVj:o:", kOptions);
  // Becomes true with any option that shapes the study, --protocol included. The checks after the
  // loop use it to tell a stored design from one given here.
  bool designGiven = false;
  for (int c; (c = options.Next()) != -1;) {
    switch (c) {
      case kBase: cl.base = optarg; cl.baseGiven = designGiven = true; break;
      // Ranges accumulate over repeats, whereas a repeated --base, --protocol or --design keeps
      // just its last value.
      case kRange: cl.ranges.emplace_back(optarg); designGiven = true; break;
      case kProtocol: cl.protocol = optarg; designGiven = true; break;
      case kDesign: cl.method = optarg; designGiven = true; break;
      case kMethod:
        NoteOldSpelling("cellsens", "--method", "--design");
        // Shares its field with --design, so whichever of the two spellings comes last wins.
        cl.method = optarg;
        designGiven = true;
        break;
      case kSeed:
        // The field is optional, so an explicit seed of 0 can still be told from no --seed at all.
        cl.seed = WholeNumberOption("--seed", optarg, 0, UINT64_MAX);
        designGiven = true;
        break;
      case kQuantity: AddOutputs(optarg, cl.outputs); break;
      case kOutput:
        // --output was the quantities once; a list of quantity names still is.
        if (AllQuantities(optarg)) {
          NoteOldSpelling("cellsens", "--output NAME (the quantities)", "--quantity NAME; --output is the directory, as -o");
          AddOutputs(optarg, cl.outputs);
        } else {
          cl.dir = optarg;
        }
        break;
      case kDir:
        NoteOldSpelling("cellsens", "--dir", "-o or --output");
        cl.dir = optarg;
        break;
      case kShard: {
        const std::string_view text = optarg;
        // This branch leaves shardIndex and shardCount as they were, by default 0 and 1, so code
        // using them must look at slurmShard first.
        if (text == "slurm") {
          cl.slurmShard = cl.shardGiven = true;
          break;
        }
        const std::optional<ShardText> shard = ParseShardText(text);
        if (!shard) throw UsageError(ShardProblem(text));
        cl.shardIndex = shard->index;
        cl.shardCount = shard->count;
        cl.shardGiven = true;
        break;
      }
      case kResume: cl.resume = true; break;
      case kBootstrap:
        // The upper bound fits an unsigned, so the cast loses nothing, and the lower bound keeps
        // the rule of BootstrapSettings that there is at least one replicate.
        cl.replicates = static_cast<unsigned>(WholeNumberOption("--bootstrap", optarg, 1, 100000));
        cl.replicatesGiven = true;
        break;
      case 'j': cl.jobs = JobsOption(optarg); break;
      case 'o': cl.dir = optarg; break;
      // Codes without a case above, such as 'h' and 'V', go to the shared handler together with
      // the two flags.
      default: options.Common(c, cl.help, cl.version);
    }
  }
  const std::vector<std::string> operands = options.Operands();
  // Must come before the checks, or cellsens --help would fail for want of -o. The other fields
  // are unchecked in this case and outputs may be empty. A bad quantity name ahead of --help still
  // throws, since the loop meets it first.
  if (cl.help || cl.version) return cl;

  if (cl.analyze) {
    // Here cl.dir can only have come from an option, which is refused even beside an operand; that
    // is why the operand is stored in it only after the checks.
    if (operands.size() != 1 || cl.dir) throw UsageError("analyze needs one directory: cellsens analyze DIR");
    // The runs already exist, so whatever would shape or select them is refused, even a lone
    // --seed.
    if (designGiven || cl.resume || cl.shardGiven) {
      throw UsageError("analyze reads the design from DIR/sweep.db; give only --quantity, --bootstrap and -j");
    }
    cl.dir = operands[0];
  } else {
    if (!operands.empty()) throw UsageError("unexpected argument '" + operands[0] + "'");
    if (!cl.dir || cl.dir->empty()) throw UsageError("missing -o DIR, the directory for the runs and the results");
    // A resume takes no design option at all or both a method and a range. For example, --resume
    // --seed 7 sets designGiven without a method and is refused, because a partial design could
    // not be matched to the stored one.
    if (cl.resume && designGiven && (!cl.method || cl.ranges.empty())) {
      throw UsageError("--resume takes the design from DIR/sweep.db, or the whole design (--design and --range) "
                       "as the study was started");
    }
    // Skipped for a resume without design options, where method and ranges are rightly empty.
    if (!cl.resume || designGiven) {
      if (!cl.method) throw UsageError("missing --design sobol:N or morris:R[:LEVELS]");
      Study probe;
      // The parsed Study is discarded: the call serves to check the text early, and cl.method
      // keeps the text itself.
      ParseMethod(*cl.method, probe);
      if (cl.ranges.empty()) throw UsageError("missing --range NAME=FROM:TO[:log] (or --range all=FACTOR)");
    }
  }
  cl.designGiven = designGiven;
  // False for analyze and for a plain --resume, whose names therefore leave here as parsed.
  if (designGiven) {
    // NAME@X is a record, or with a protocol a time; for a stored study the
    // program decides once it knows whether the study has a protocol.
    try {
      UseProtocolTimes(cl.outputs, cl.protocol.has_value());
    } catch (const std::invalid_argument& e) {
      // Rethrown as UsageError with the option's name in front, so the caller has one kind of
      // exception to handle for bad usage.
      throw UsageError(std::string("--quantity ") + e.what());
    }
  }
  // Filled in last, so the defaults do not pass through UseProtocolTimes. The result of
  // ParseOutput is dereferenced untested: each name in kDefaultOutputs must be one that its
  // one-argument call accepts.
  if (cl.outputs.empty()) {
    for (const std::string_view name : kDefaultOutputs) cl.outputs.push_back(*ParseOutput(name));
  }
  return cl;
}

// A raw string, printed exactly as typed, including the backslashes in the examples; the text must
// not contain a closing parenthesis directly followed by a double quote. Options, defaults and
// limits are repeated here by hand, so a change to kOptions, to the default of 1000 replicates or
// to the base file name needs a matching edit. By the stated formula, the first example with its
// two ranges makes 1024 * (2 + 2) = 4096 runs.
std::string SensUsageText() {
  return R"(Usage: cellsens [OPTIONS] --range NAME=FROM:TO[:log]... --design D -o DIR
       cellsens --resume -o DIR
       cellsens analyze DIR
Rank the parameters of the cell ion-balance simulator by their influence on
its outcome: Sobol indices (Saltelli sampling) or Morris screening.

  --base FILE          parameter file to start from (default: datap.txt)
  --range NAME=FROM:TO[:log]
                       study parameter NAME over FROM..TO, linear unless
                       :log (evenly in the logarithm, both ends > 0);
                       repeatable; any of the 23 real parameters of the
                       file (not hp)
  --range all=FACTOR   study every transport constant (alpha beta pna pk
                       pl pcl inc ikc ilc inkcc ilkcc kp) with a value v > 0
                       from v/FACTOR to v*FACTOR on a log scale (one also
                       named on its own takes its own range)
  --range real=FACTOR  the same for all 23 real parameters
  --design sobol:N     Sobol indices from N samples (N >= 16; N (k + 2)
                       runs for k parameters): S1 by Saltelli 2010, ST by
                       Jansen 1999
  --design morris:R[:LEVELS]
                       Morris screening with R trajectories (R >= 4; R (k + 1)
                       runs) on an even number of LEVELS (default 4): mu*
                       and sigma (Campolongo 2007)
  --seed S             seed of the Morris trajectories and the bootstrap
                       (default 0); the same seed gives the same results
                       with any -j and any sharding
  --quantity NAME[,NAME...]
                       the quantities to analyse (repeatable), named as the
                       sweep database's columns: sodium potassium lithium
                       chloride volume_per_anion_x1000 potential_mv (the
                       state at the last record, t = hp x 10 x 0.1), osor,
                       low_sodium_time, NAME@R (NAME, or rate_sodium ...
                       rate_chloride, in record R), and TABLE_ION_PATHWAY
                       for a flux of the closing report (TABLE net influx
                       efflux; ION sodium potassium lithium chloride;
                       PATHWAY sodium_pump lithium_pump channel
                       nacl_cotransport licl_cotransport nali_exchange
                       kcl_cotransport nkcc_cotransport lkcc_cotransport),
                       e.g. net_sodium_channel; resp.txt's short names (na k
                       l cl V/A U OSOR t_low_na, prk@5, net.na.channel) are
                       aliases; steady_sodium ... steady_potential_mv,
                       steady_anion_charge and steady_slowest_relaxation_time
                       for the run's steady state (the resting state, as
                       cellsteady finds it; a study with one finds every
                       run's). Default: the last record's state and osor
  --protocol FILE      every run follows this protocol of changes (as cellrun
                       runs it): the studied values are the parameters before
                       the first change, and for the whole run where the
                       protocol does not set them; it must end at a time and
                       make at most 11 records; NAME@T then names the state at
                       protocol time T, one of its record times (sodium@600)
  --bootstrap B        bootstrap resamples for the 95% intervals (default 1000)
  -j, --jobs N         run N simulations at a time, 1 to 4096 (default: all
                       cores)
      --shard I/N      run only the runs whose number is I modulo N (no
                       analysis; merge the shards with cellsweep merge);
                       --shard slurm: the shard of this task of a Slurm job
                       array, into DIR/shard-I-of-N
      --resume         run the runs DIR/sweep.db is still missing, then
                       analyse; with the whole design given, also starts
                       the study when DIR holds none yet
  -o, --output DIR     the runs go to DIR/sweep.db (new or empty DIR), the
                       results to DIR/indices.csv and DIR/indices.png,
                       .svg, .pdf
  -h, --help           show this help and exit
  -V, --version        show the version and exit

Old spellings that still work, with a note: --method for --design, --dir
for -o, and --output NAME,... (quantity names) for --quantity.

A sample (Sobol) or trajectory (Morris) with a run that faulted, hit the
range limit or has no value for a quantity is dropped whole for that
quantity; the table says how many, and more than 5% is a warning.

Examples:
  cellsens --base examples/datap.txt --range beta=0.02:0.06 \
      --range inkcc=1e-9:1e-7:log --design sobol:1024 -o pump-study
  cellsens --base examples/datap.txt --range all=2 --design morris:20 \
      --quantity sodium,potential_mv,net_sodium_channel -o screen
  cellsens analyze pump-study --quantity sodium@5,osor
  cellsens --range all=2 --design morris:20 --quantity steady_sodium,steady_potential_mv -o rest
  cellsens --resume -o pump-study        (after Ctrl-C or a crash)
  cellsens ... --shard 0/3 -o part0      (and 1/3, 2/3 elsewhere), then
      cellsweep merge whole part0 part1 part2 && cellsens analyze whole

Exit status: 0 on success, 2 for a usage error (nothing is written), the
fault code when the base file cannot be read, 1 when a file cannot be
written.
)";
}

}  // namespace cell::sens
