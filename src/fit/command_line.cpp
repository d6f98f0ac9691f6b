/*
 * Turns cellfit's argument list into a CommandLine and holds the text that --help prints. The
 * parser walks the options once and stores values as it meets them; whether the required ones are
 * there is checked after the walk, so their order on the command line is free. An option given
 * twice keeps its last value, except --fit, whose values pile up in order. Older spellings still
 * fill the same fields but print a note on the way, and mistakes leave as UsageError.
 */
#include "fit/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/command_line.h"
#include "base/usage_error.h"

namespace cell::fit {

namespace {

// Codes for options without a short letter. Starting at 256 keeps them clear of the character
// codes ('j', 'o', 'h', 'V') that share the switch in ParseCommandLine.
enum LongOnly : int { kBase = 256, kData, kFit, kStarts, kDesign, kProfile, kProtocol };

// A row with a character code makes the long name act as its short letter, so both reach one case.
// The null flag pointer makes getopt_long return the code, and the row of zeros ends the table.
const option kOptions[] = {
    {"base", required_argument, nullptr, kBase},     {"data", required_argument, nullptr, kData},
    {"fit", required_argument, nullptr, kFit},       {"starts", required_argument, nullptr, kStarts},
    {"design", required_argument, nullptr, kDesign}, {"protocol", required_argument, nullptr, kProtocol},
    {"jobs", required_argument, nullptr, 'j'},       {"profile", no_argument, nullptr, kProfile},
    {"output", required_argument, nullptr, 'o'},     {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

// Upper limit of K for both --starts K and --design KIND:K; change it here and both follow.
constexpr std::uint64_t kMaxStarts = 100000;

// --fit NAME=FROM:TO with FROM > 0 was on a log scale before bounds were
// linear unless :log, as everywhere; say so once for each such option.
void NoteLinearBounds(std::string_view text) {
  // Silent in each case where the scale is not in question: no bounds at all, no colon, or a
  // second colon, which means a scale was spelled out. Malformed bounds pass silently too, as
  // ParseFitOption reports those.
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view spec = text.substr(equals + 1);
  const std::size_t colon = spec.find(':');
  if (colon == std::string_view::npos || spec.find(':', colon + 1) != std::string_view::npos) return;
  const std::optional<double> from = ParseFiniteNumber(spec.substr(0, colon));
  // kp=0.1:10 gets the note, kp=-1:1 does not: with FROM at or below 0 no log scale was possible.
  if (!from || !(*from > 0)) return;
  // The precision argument bounds the output to 80 bytes, and it is also needed because a
  // string_view need not end in a null character.
  std::fprintf(stderr,
               "cellfit: --fit %.*s is on a linear scale (bounds are linear unless :log); add :log for the log "
               "scale this spelling had before\n",
               static_cast<int>(std::min<std::size_t>(text.size(), 80)), text.data());
}

}  // namespace

CommandLine ParseCommandLine(int argc, char* const argv[]) {
  CommandLine cl;
  // The leading colon makes getopt report a missing value as ':' instead of printing its own
  // message; that code has no case below and so goes to options.Common.
  OptionReader options(argc, argv, 1, ":hVj:o:", kOptions);
  for (int c; (c = options.Next()) != -1;) {
    switch (c) {
      case kBase: cl.base = optarg; break;
      case kData: cl.data = optarg; break;
      case kProtocol: cl.protocol = optarg; break;
      case kFit:
        cl.fits.emplace_back(optarg);
        NoteLinearBounds(optarg);
        break;
      case kStarts:
        NoteOldSpelling("cellfit", "--starts K", "--design sobol:K (or lhs:K)");
        // --starts and --design KIND:K write the same field, so whichever comes later on the
        // command line decides the number of starts.
        cl.starts = WholeNumberOption("--starts", optarg, 1, kMaxStarts);
        break;
      case kDesign: {
        const std::string_view text = optarg;
        // The bare kind is the older form: it picks the design and leaves cl.starts alone, so
        // "--design lhs --starts 8" ends with the same fields as "--design lhs:8".
        if (text == "sobol" || text == "lhs") {
          NoteOldSpelling("cellfit", "--design sobol|lhs with --starts K", "--design sobol:K or lhs:K");
          cl.lhs = text == "lhs";
          break;
        }
        const std::optional<DesignText> design = ParseDesignText(text);
        // Three things are refused with one message: text that does not parse as a design, a kind
        // other than the two a fit can use, and anything left over in rest.
        if (!design || (design->kind != "sobol" && design->kind != "lhs") || !design->rest.empty()) {
          throw UsageError("--design needs sobol:K or lhs:K (K starting points), not '" +
                           std::string(text.substr(0, 60)) + "'");
        }
        cl.lhs = design->kind == "lhs";
        // The count is already a number, but it goes back through WholeNumberOption as text so
        // that the range 1 to kMaxStarts and its error message are the same as for --starts.
        cl.starts = WholeNumberOption("--design " + design->kind + ":K", std::to_string(design->count), 1,
                                                  kMaxStarts);
        break;
      }
      case kProfile: cl.profile = true; break;
      case 'j': cl.jobs = JobsOption(optarg); break;
      case 'o': cl.outputDir = optarg; break;
      default: options.Common(c, cl.help, cl.version);
    }
  }
  // Comes before the return for --help, so a stray argument is an error even when help was asked
  // for.
  options.RefuseOperands();
  // Must stay ahead of the checks for required options, or "cellfit --help" alone would fail for
  // want of --data.
  if (cl.help || cl.version) return cl;
  if (!cl.data) throw UsageError("missing --data FILE.csv, the measurements");
  if (cl.fits.empty()) throw UsageError("missing --fit NAME, a parameter to estimate");
  if (!cl.outputDir) throw UsageError("missing -o DIR, the directory for the results");
  if (cl.outputDir->empty()) throw UsageError("-o needs a directory name");
  return cl;
}

// The text states values that the code holds elsewhere, such as base/100 and base*100
// (kDefaultSpan in the parameter parser), the default base file and the default single start;
// change them together. It is a raw string, so a closing parenthesis directly followed by a double
// quote would end it early.
std::string UsageText() {
  return R"(Usage: cellfit --data FILE.csv --fit NAME[=FROM:TO[:log|:lin]] ... -o DIR [OPTIONS]
Estimate parameters of the cell ion-balance simulator from a measured time course.

  --base FILE       parameter file the fit starts from (default: datap.txt)
  --data FILE.csv   the measurements: a column t (model time) and any of
                    sodium potassium lithium chloride potential_mv
                    volume_per_anion_x1000 (the sweep database's names;
                    resp.txt's na k l cl U V/A and the older u_mv and volume
                    are aliases), each optionally with sd_<column>; an
                    empty cell is missing
  --protocol FILE   run the base file through this protocol of changes
                    (as cellrun does): the fitted values are the parameters
                    before the first change, and for the whole run where
                    the protocol does not set them; t is protocol time
  --fit NAME        estimate NAME (one of the 23 real parameters), on a log
                    scale between base/100 and base*100
  --fit NAME=FROM:TO[:log]
                    ... within FROM and TO, linear unless :log; repeatable
  --design sobol:K  fit from K starting points: the base values, then K-1
                    points of a Sobol design within the bounds (default: 1
                    start); lhs:K for a Latin hypercube; the same points
                    every time
  -j, --jobs N      run N fits at a time, 1 to 4096 (default: all cores)
  --profile         add profile-likelihood 95% intervals (refits with each
                    parameter held along a grid)
  -o, --output DIR  write fit.txt, fit.json, datap.txt (the fitted
                    parameters) and fit.png/.svg/.pdf to DIR (new or empty)
  -h, --help        show this help and exit
  -V, --version     show the version and exit

Old spellings that still work, with a note: --starts K and --design sobol|lhs
for --design sobol:K or lhs:K.

The model value at a measuring time is the state after the Euler step
nearest to it (steps are 0.1 long; at the time of a protocol's change, the
state the change meets); residuals are divided by sd where given.
Exit status: 0 after a fit, 2 for a usage or input error (nothing is
written), 1 when no start gave a fit or the results cannot be written.

Examples:
  cellfit --base datap.txt --data lithium.csv --fit kp --fit pl -o fit-li
  cellfit --data nak.csv --fit beta=0.005:0.2:log --fit pk --design sobol:8 --profile -o fit-nak
  cellfit --protocol efflux.txt --data efflux.csv --fit kp --fit pl -o fit-efflux
)";
}

}  // namespace cell::fit
