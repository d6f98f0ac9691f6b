#include "fit/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/command_line.h"
#include "fit/input_error.h"

namespace cell::fit {

namespace {

enum LongOnly : int { kBase = 256, kData, kFit, kStarts, kDesign, kProfile };

const option kOptions[] = {
    {"base", required_argument, nullptr, kBase},     {"data", required_argument, nullptr, kData},
    {"fit", required_argument, nullptr, kFit},       {"starts", required_argument, nullptr, kStarts},
    {"design", required_argument, nullptr, kDesign},
    {"jobs", required_argument, nullptr, 'j'},       {"profile", no_argument, nullptr, kProfile},
    {"output", required_argument, nullptr, 'o'},     {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},          {nullptr, 0, nullptr, 0},
};

// A count of at least 1 (capped at `cap`) for `option`.
std::size_t Count(std::string_view text, const std::string& option, std::size_t cap) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw InputError(option + " needs a whole number, not '" + std::string(text) + "'");
  }
  if (n < 1) throw InputError(option + " needs a number of at least 1, not " + std::to_string(n));
  return static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(cap)));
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
      case kData: cl.data = optarg; break;
      case kFit: cl.fits.emplace_back(optarg); break;
      case kStarts: cl.starts = Count(optarg, "--starts", 100000); break;
      case kDesign:
        if (std::string_view(optarg) != "sobol" && std::string_view(optarg) != "lhs") {
          throw InputError("--design needs sobol or lhs, not '" + std::string(optarg) + "'");
        }
        cl.lhs = std::string_view(optarg) == "lhs";
        break;
      case kProfile: cl.profile = true; break;
      case 'j': cl.jobs = static_cast<unsigned>(Count(optarg, "-j", 1 << 20)); break;
      case 'o': cl.outputDir = optarg; break;
      case 'h': cl.help = true; break;
      case 'V': cl.version = true; break;
      case ':': throw InputError("option " + RefusedOption(argc, argv) + " needs a value");
      default: throw InputError("unknown option " + RefusedOption(argc, argv));
    }
  }
  if (optind < argc) throw InputError("unexpected argument '" + std::string(argv[optind]) + "'");
  if (cl.help || cl.version) return cl;
  if (!cl.data) throw InputError("missing --data FILE.csv, the measurements");
  if (cl.fits.empty()) throw InputError("missing --fit NAME, a parameter to estimate");
  if (!cl.outputDir) throw InputError("missing -o DIR, the directory for the results");
  if (cl.outputDir->empty()) throw InputError("-o needs a directory name");
  return cl;
}

std::string UsageText() {
  return R"(Usage: cellfit --data FILE.csv --fit NAME[=FROM:TO[:log|:lin]] ... -o DIR [OPTIONS]
Estimate parameters of the cell ion-balance simulator from a measured time course.

  --base FILE       parameter file the fit starts from (default: datap.txt)
  --data FILE.csv   the measurements: a column t (model time) and any of
                    na k l cl volume u_mv (as resp.txt's table reports them:
                    volume is (V/A)*1000, u_mv the potential in mV), each
                    optionally with sd_<column>; an empty cell is missing
  --fit NAME        estimate NAME (one of the 23 real parameters), on a log
                    scale between base/100 and base*100
  --fit NAME=FROM:TO[:log|:lin]
                    ... within FROM and TO, on a log scale when FROM > 0
                    (or as :log / :lin says); repeatable
  --starts K        fit from K starting points: the base values, then K-1
                    points of a design within the bounds (default: 1)
  --design D        the design of those points: sobol (default) or lhs
                    (a Latin hypercube); the same points every time
  -j, --jobs N      run N fits at a time (default: all cores)
  --profile         add profile-likelihood 95% intervals (refits with each
                    parameter held along a grid)
  -o, --output DIR  write fit.txt, fit.json, datap.txt (the fitted
                    parameters) and fit.png/.svg/.pdf to DIR (new or empty)
  -h, --help        show this help and exit
  -V, --version     show the version and exit

The model value at a measuring time is the state after the Euler step
nearest to it (steps are 0.1 long); residuals are divided by sd where given.
Exit status: 0 after a fit, 2 for a usage or input error (nothing is
written), 1 when no start gave a fit or the results cannot be written.

Examples:
  cellfit --base datap.txt --data lithium.csv --fit kp --fit pl -o fit-li
  cellfit --data nak.csv --fit beta=0.005:0.2 --fit pk --starts 8 --profile -o fit-nak
)";
}

}  // namespace cell::fit
