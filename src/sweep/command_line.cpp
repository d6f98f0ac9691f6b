/*
 * Turns the words of a cellsweep command line into a CommandLine, or throws UsageError.
 * ParseCommandLine first looks at argv[1] for a subcommand, which selects the option table and
 * short options, then an OptionReader walks the words and their values are stored. Operands are
 * checked last, by subcommand, because merge and show need some and a sweep takes none. Design
 * values stay text for later parsing; seed, jobs, shard and point number are converted here.
 * UsageText is separate text that must be kept in step with the option tables by hand.
 */
#include "sweep/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/command_line.h"
#include "base/usage_error.h"

namespace cell::sweep {

namespace {

// The values start at 256, above any character code, so in the switch they cannot collide with a
// short option's letter or with the ':' and '?' that getopt_long returns for errors.
enum LongOnly : int { kBase = 256, kVary, kShard, kDesign, kSample, kRange, kSeed, kPoints, kResume, kFiles, kDatap, kResp, kForce, kProtocol, kNoFiles, kSteady };

// An entry with a letter as its value shares its case in the switch with the short option, as
// --jobs does with -j. The all-zero last entry must stay last: getopt_long finds the end of the
// table by it.
const option kSweepOptions[] = {
    {"base", required_argument, nullptr, kBase},     {"vary", required_argument, nullptr, kVary},
    {"design", required_argument, nullptr, kDesign}, {"sample", required_argument, nullptr, kSample},
    {"range", required_argument, nullptr, kRange},   {"protocol", required_argument, nullptr, kProtocol},
    {"seed", required_argument, nullptr, kSeed},     {"points", required_argument, nullptr, kPoints},
    {"jobs", required_argument, nullptr, 'j'},       {"shard", required_argument, nullptr, kShard},
    {"resume", no_argument, nullptr, kResume},       {"files", no_argument, nullptr, kFiles},
    {"no-files", no_argument, nullptr, kNoFiles},    {"output", required_argument, nullptr, 'o'},
    {"steady", no_argument, nullptr, kSteady},
    {"help", no_argument, nullptr, 'h'},             {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A subcommand has its own table, so a sweep option such as --vary is unknown after merge, and
// abbreviations are matched against these names alone.
const option kMergeOptions[] = {
    {"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0},
};

const option kShowOptions[] = {
    {"datap", no_argument, nullptr, kDatap},     {"resp", no_argument, nullptr, kResp},
    {"output", required_argument, nullptr, 'o'}, {"force", no_argument, nullptr, kForce},
    {"help", no_argument, nullptr, 'h'},         {nullptr, 0, nullptr, 0},
};

Shard ParseShard(std::string_view text) {
  const std::optional<ShardText> shard = ParseShardText(text);
  if (!shard) throw UsageError(ShardProblem(text));
  return {shard->index, shard->count};
}

}  // namespace

// Works in two passes: the loop stores option values without regard to the subcommand, and the
// switch at the end checks operands and required values once everything is known. Options may
// therefore come in any order. Where an option that holds a single value is repeated, the last one
// wins.
CommandLine ParseCommandLine(int argc, char* const argv[]) {
  CommandLine cl;
  const option* options = kSweepOptions;
  // The leading ':' makes getopt_long return ':' for a missing argument, apart from '?' for an
  // unknown option, and print nothing itself. A ':' after a letter means that the option takes a
  // value, as j and o do here.
  const char* shortOptions = ":hVj:o:";
  int first = 1;
  // A subcommand is recognised as the very first word only. In "cellsweep -j 4 merge" the command
  // stays a sweep, and merge ends up as an operand that is refused below.
  if (argc > 1 && std::string_view(argv[1]) == "merge") {
    cl.command = Command::kMerge;
    options = kMergeOptions;
    shortOptions = ":h";
    first = 2;
  } else if (argc > 1 && std::string_view(argv[1]) == "show") {
    cl.command = Command::kShow;
    options = kShowOptions;
    shortOptions = ":ho:";
    first = 2;
  }
  // getopt_long permutes argv; the words after the subcommand are parsed
  // as their own argument vector.
  OptionReader reader(argc, argv, first, shortOptions, options);
  // Next returns -1 when the options are used up. Until then optarg points to the current option's
  // value, and is meaningful only for options declared with required_argument.
  for (int c; (c = reader.Next()) != -1;) {
    switch (c) {
      case kBase: cl.base = optarg; break;
      case kVary: cl.varies.emplace_back(optarg); break;
      case kDesign: cl.sample = optarg; break;
      case kSample:
        NoteOldSpelling("cellsweep", "--sample KIND:N", "--design KIND:N");
        cl.sample = optarg;
        break;
      case kRange: cl.ranges.emplace_back(optarg); break;
      // The whole unsigned 64-bit range is allowed. The field stays empty without --seed, so a
      // later check can tell "not given" from an explicit 0.
      case kSeed: cl.seed = WholeNumberOption("--seed", optarg, 0, UINT64_MAX); break;
      case kPoints: cl.points = optarg; break;
      case kProtocol: cl.protocol = optarg; break;
      case kShard:
        // For "slurm" just the flag is set, since the numbers come from the job array and not from
        // this text. Other values must parse as I/N here.
        cl.slurmShard = std::string_view(optarg) == "slurm";
        if (!cl.slurmShard) cl.shard = ParseShard(optarg);
        break;
      case kResume: cl.resume = true; break;
      case kFiles: cl.files = true; break;
      case kForce: cl.force = true; break;
      case kNoFiles: cl.noFiles = true; break;
      case kSteady: cl.steady = true; break;
      // --datap and --resp set the same field, so giving both is no error: the later one decides.
      case kDatap: cl.show = ShowWhat::kDatapToOutput; break;
      case kResp: cl.show = ShowWhat::kRespToOutput; break;
      case 'j': cl.jobs = JobsOption(optarg); break;
      case 'o': cl.outputDir = optarg; break;
      // The letters h and V have no case of their own and arrive here with getopt_long's error
      // codes, so the handling shared by the tables is in one place.
      default: reader.Common(c, cl.help, cl.version);
    }
  }
  // Read after the loop, because getopt_long moves operands behind the options as it goes and
  // their final position is known only at the end.
  const std::vector<std::string> operands = reader.Operands();
  // Help and version return before the checks below, so "cellsweep --help" works without -o. A
  // malformed value met in the loop has already thrown by then.
  if (cl.help || cl.version) return cl;
  if (cl.outputDir && cl.outputDir->empty()) throw UsageError("-o needs a directory name");
  if (cl.files && cl.noFiles) throw UsageError("--files and --no-files exclude each other");

  switch (cl.command) {
    case Command::kSweep:
      if (!operands.empty()) throw UsageError("unexpected argument '" + operands.front() + "'");
      // This holds for --resume too: the directory is where the stored sweep is found.
      if (!cl.outputDir) throw UsageError("missing -o DIR, the directory for the results");
      break;
    case Command::kMerge:
      if (operands.size() < 2) throw UsageError("merge needs OUT and at least one database: cellsweep merge OUT DB...");
      // merge has no -o in its table, so outputDir is still unset and can carry OUT. The check for
      // an empty name above ran before this assignment and has to be repeated here.
      cl.outputDir = operands.front();
      if (cl.outputDir->empty()) throw UsageError("merge needs a name for OUT");
      cl.inputs.assign(operands.begin() + 1, operands.end());
      break;
    case Command::kShow: {
      if (operands.size() != 2) throw UsageError("show needs DIR and POINT: cellsweep show DIR POINT");
      cl.inputs = {operands[0]};
      // Only the form of the number is checked; whether the sweep has such a point is not known
      // here. The message quotes at most 60 characters of a bad operand.
      const std::optional<std::uint64_t> point = ParseWholeNumber(operands[1]);
      if (!point) throw UsageError("show needs a point number (0, 1, ...), not '" + operands[1].substr(0, 60) + "'");
      cl.point = *point;
      // kBothFiles is the default, so any other value means that --datap or --resp was given.
      // Their text goes to standard output, where a target directory has no meaning.
      if (cl.outputDir && cl.show != ShowWhat::kBothFiles) {
        throw UsageError("show writes to standard output with --datap or --resp; -o is for both files");
      }
      break;
    }
  }
  return cl;
}

// The raw string is returned exactly as laid out here, line breaks and indentation included.
// Limits such as 4096 jobs, 24 names and 11 records are typed in as text, so a change to the
// constants behind them does not reach the help.
std::string UsageText() {
  return R"(Usage: cellsweep [OPTIONS] -o DIR
       cellsweep --resume -o DIR
       cellsweep merge OUT DB...
       cellsweep show DIR POINT [--datap | --resp] [-o TARGET]
Run the cell ion-balance simulator over a design of parameter values and
store every point in DIR/sweep.db, an SQLite database.

Design:
  --base FILE       parameter file to start from (default: datap.txt)
  --vary NAME=SPEC  vary parameter NAME (one of the 24 names of the
                    parameter file: na0 k0 cl0 l0 B0 kv naInit kInit lInit
                    clInit alpha beta gamma pna pk pl pcl inc ikc ilc inkcc
                    ilkcc kp hp) over a grid axis; repeatable. SPEC is
                      v1,v2,...       the listed values
                      FROM:TO:N       N evenly spaced values, ends included
                      FROM:TO:N:log   N log-spaced values, both ends > 0
                    hp takes integers only
  --design KIND:N   N sampled points, KIND random, lhs (Latin hypercube) or
                    sobol; crossed with the --vary grid, if any (--sample
                    KIND:N, the old spelling, still works)
  --range NAME=FROM:TO[:log]
                    the range of a sampled parameter, linear unless :log;
                    repeatable
  --seed S          seed of random and lhs samples (default 0)
  --points FILE     points made elsewhere: a CSV file with a header of
                    parameter names and one row per point; crossed with
                    the --vary grid, if any (not with --design)
  --protocol FILE   run every point through this protocol of changes (as
                    cellrun does): the point's values are the parameters
                    before the first change, and for the whole run where
                    the protocol does not set them; it must end at a time
                    and make at most 11 records (record 0 and 10 more), the
                    records a point keeps; show writes course.csv for resp.txt
  --steady          also find each point's steady state (as cellsteady
                    does; with --protocol, of the values its run ends with)
                    and store it beside its time course (table steady_states:
                    steady_outcome, steady_sodium, ...; stored with the
                    sweep: a --resume does it again)
Running:
  -j, --jobs N      run N simulations at a time, 1 to 4096 (default: all cores)
      --shard I/N   run only the points whose number is I modulo N
      --shard slurm take I and N from the Slurm job array this task belongs
                    to and write DIR/shard-IIII-of-NNNN (DIR is shared by
                    the array's tasks)
      --resume      run the points DIR/sweep.db lacks (the design and base
                    are taken from it; if given, they must be the same);
                    with the design given and no DIR/sweep.db yet, start it
      --files       also write DIR/files/.../<point>/datap.txt and resp.txt
                    (stored with the sweep: a --resume does it again)
      --no-files    with --resume: write no files for the points still to
                    run, although the sweep was started with --files
  -o, --output DIR  write the results to DIR (new or empty)
  -h, --help        show this help and exit
  -V, --version     show the version and exit

merge OUT DB...     join the databases (or directories) of the shards of
                    one sweep into OUT/sweep.db and OUT/summary.csv
show DIR POINT      run point POINT of DIR/sweep.db again and write its
                    datap.txt and resp.txt into TARGET (default: .), or
                    one of them to standard output (--datap, --resp);
                    files that exist are replaced only with --force

Examples:
  cellsweep --base datap.txt --vary beta=0.01:0.05:5 --vary inkcc=0,1e-8 -o out
  cellsweep --design sobol:1024 --range pna=1e-4:1e-2:log --range beta=0.01:0.05 -o sob
  cellsweep --resume -o out                 # after Ctrl-C or a crash
  cellsweep --vary hp=10,20 --shard 0/4 -o part0   # ... and 1/4, 2/4, 3/4
  cellsweep merge whole part0 part1 part2 part3
  sbatch --array=0-63 --wrap 'cellsweep --vary beta=0.01:0.05:400 --shard slurm -o results'
  cellsweep show out 7 --resp | less
  cellsweep --protocol block.txt --vary beta=0.01:0.05:5 -o blocked
  cellsweep --steady --vary k0=1:20:20 -o rest

Exit status: 0 when every point ran (a point's fault is a result), 2 for a
usage error, the fault code when the base file cannot be read, 1 when a
result cannot be written, 130 or 143 after SIGINT or SIGTERM.
)";
}

}  // namespace cell::sweep
