/*
 * Turns the command line into a PlotOptions or one line of error text, and holds the rules that
 * tie a file name to a picture format. ParsePlotOptions reads the options in one loop, takes the
 * operand, then checks how they combine; the first problem found ends it. Extensions are
 * recognised in FormatOfPath alone, which also reads the value of --format. FormatOf is meant for
 * afterwards: its PNG fallback relies on the parser having refused unknown extensions. The code
 * works on names only and opens no file.
 */
#include "plot/plot_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "base/command_line.h"

namespace cell::plot {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be in a plain char.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "1200x900" -> {1200, 900}; sizes from 200 to 10000.
bool ReadSize(const std::string& text, int& width, int& height) {
  // The first x splits the text, and everything after it goes to the height.
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  auto readInt = [](const std::string& s, int& out) {
    // The range is checked on the 64-bit number, before the cast, so a huge value cannot wrap into
    // an acceptable int.
    const std::optional<std::uint64_t> n = ParseWholeNumber(s);
    if (!n || *n < 200 || *n > 10000) return false;
    out = static_cast<int>(*n);
    return true;
  };
  // The width is stored before the height is read: "1200x50" sets width to 1200 and still returns
  // false. A caller must drop both values on failure, as ParsePlotOptions does by returning no
  // options.
  return readInt(text.substr(0, x), width) && readInt(text.substr(x + 1), height);
}

// Codes for options without a short letter. They start at 1000, beyond any character code, so that
// in the switch they cannot collide with 'o', 'h', 'V' or the '?' and ':' that getopt returns for
// errors.
enum LongOnly { kFluxes = 1000, kSweep, kSize, kTitle, kTimeUnit, kConcUnit, kFormat, kBranch };

}  // namespace

// Only the part from the last dot counts, so "run.v2.PNG" is a PNG. A name that is nothing but
// ".png" has no extension for std::filesystem and gives no format.
std::optional<OutputFormat> FormatOfPath(const std::string& path) {
  const std::string ext = Lower(std::filesystem::path(path).extension().string());
  if (ext == ".png") return OutputFormat::Png;
  if (ext == ".svg") return OutputFormat::Svg;
  if (ext == ".pdf") return OutputFormat::Pdf;
  return std::nullopt;
}

bool HoldsSeveralPages(OutputFormat format) { return format == OutputFormat::Pdf; }

// --format outranks the extension, so "run.svg" with --format pdf is written as a PDF under its
// own name.
OutputFormat FormatOf(const PlotOptions& options, const std::string& path) {
  if (options.format) return *options.format;
  if (path == kStandardStream) return OutputFormat::Png;
  return FormatOfPath(path).value_or(OutputFormat::Png);
}

// Only the last extension is split off: "out/run.v2.png" becomes "out/run.v2-2.png". A name
// without an extension, possible with --format, simply gets "-2" at its end.
std::string SecondPagePath(const std::string& out) {
  const std::filesystem::path path(out);
  return (path.parent_path() / (path.stem().string() + "-2" + path.extension().string())).string();
}

// An empty string stands for "not given" throughout, so "--sweep=" counts as no sweep at all. A
// repeated option overwrites its earlier value.
OptionsResult ParsePlotOptions(int argc, char** argv) {
  // A null flag pointer makes getopt_long return the last member of an entry, which is the
  // switch's case value. The zero entry marks the end of the table and must stay last.
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"fluxes", required_argument, nullptr, kFluxes},
                                 {"sweep", required_argument, nullptr, kSweep},
                                 {"branch", required_argument, nullptr, kBranch},
                                 {"size", required_argument, nullptr, kSize},
                                 {"title", required_argument, nullptr, kTitle},
                                 {"time-unit", required_argument, nullptr, kTimeUnit},
                                 {"conc-unit", required_argument, nullptr, kConcUnit},
                                 {"format", required_argument, nullptr, kFormat},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  PlotOptions o;
  // The leading colon makes getopt return ':' for a missing value, apart from '?' for an unknown
  // option, and print no message itself.
  OptionReader options(argc, argv, 1, ":o:hV", kLong);
  for (int c; (c = options.Next()) != -1;) {
    switch (c) {
      case 'o':
        // optarg belongs to the option just read and changes with the next one, so its text is
        // copied into the string here.
        o.output = optarg;
        break;
      case kFluxes:
        o.fluxesOutput = optarg;
        break;
      case kSweep:
        o.sweepDir = optarg;
        break;
      case kBranch:
        o.branchFile = optarg;
        break;
      case kSize:
        if (!ReadSize(optarg, o.width, o.height)) {
          return {std::nullopt, "--size wants WIDTHxHEIGHT, each from 200 to 10000, not '" + std::string(optarg) + "'"};
        }
        break;
      case kTitle:
        o.title = optarg;
        break;
      case kTimeUnit:
        o.timeUnit = optarg;
        break;
      case kConcUnit:
        o.concUnit = optarg;
        break;
      case kFormat:
        // Put behind a made-up file name, the value passes through the same test as an extension:
        // "PDF" becomes "picture.PDF" and gives Pdf. A format added to FormatOfPath is thus
        // accepted here too.
        o.format = FormatOfPath(std::string("picture.") + optarg);
        if (!o.format) return {std::nullopt, "--format wants png, svg or pdf, not '" + std::string(optarg) + "'"};
        break;
      default:
        // Help, version and getopt's error codes end up here. A UsageError becomes an error
        // result, so callers have one way to learn of a bad command line.
        try {
          options.Common(c, o.help, o.version);
        } catch (const UsageError& e) {
          return {std::nullopt, e.what()};
        }
    }
  }
  // This stands before the checks so that --help works without input or output. A bad value met in
  // the loop, such as "--size=5", has already returned its error even when --help is present.
  if (o.help || o.version) return {o, {}};
  const std::vector<std::string> operands = options.Operands();
  if (operands.size() > 1) return {std::nullopt, "more than one input file: '" + operands[1] + "'"};
  if (!operands.empty()) o.respFile = operands[0];
  // The branch is checked first against both other inputs, so the checks below only have to tell
  // RESP_FILE and --sweep apart.
  if (!o.branchFile.empty()) {
    if (!o.respFile.empty() || !o.sweepDir.empty()) return {std::nullopt, "--branch does not go with RESP_FILE or --sweep"};
    if (!o.fluxesOutput.empty()) return {std::nullopt, "--fluxes does not go with --branch"};
  }
  if (o.respFile.empty() && o.sweepDir.empty() && o.branchFile.empty()) {
    return {std::nullopt, "no input: give RESP_FILE or --sweep DIR (or --branch FILE)"};
  }
  if (!o.respFile.empty() && !o.sweepDir.empty()) return {std::nullopt, "give RESP_FILE or --sweep DIR, not both"};
  if (!o.sweepDir.empty() && !o.fluxesOutput.empty()) return {std::nullopt, "--fluxes does not go with --sweep"};
  if (o.output.empty()) return {std::nullopt, "no output: give -o OUT"};
  // Both outputs follow one rule. A flux file that was not named is skipped, and so is standard
  // output, which has no extension to judge. With --format the name may end in anything; without
  // it "run.dat" is refused.
  for (const std::string* out : {&o.output, &o.fluxesOutput}) {
    if (out->empty() || *out == kStandardStream || o.format) continue;
    if (!FormatOfPath(*out)) {
      return {std::nullopt, "unknown picture format of '" + *out + "': use .png, .svg or .pdf, or --format"};
    }
  }
  // The names are compared as normalised text, so "./run.png" and "run.png" count as one and
  // neither file has to exist. Giving "-" for both is refused as well, since the two pictures
  // would run together on standard output.
  if (!o.fluxesOutput.empty() &&
      std::filesystem::path(o.fluxesOutput).lexically_normal() == std::filesystem::path(o.output).lexically_normal()) {
    return {std::nullopt, "-o and --fluxes name the same file"};
  }
  return {o, {}};
}

// The text is kept by hand beside the table in ParsePlotOptions: an option added or renamed there
// needs its line here. Adjacent literals are joined as they stand, so each line carries its own
// newline.
std::string HelpText() {
  return "Usage: cellplot [OPTIONS] RESP_FILE -o OUT\n"
         "       cellplot [OPTIONS] --sweep DIR -o OUT\n"
         "       cellplot [OPTIONS] --branch FILE -o OUT\n"
         "Draws a cellbalance result file: page 1 the time course (Na, K and Cl;\n"
         "Li; the membrane potential; the volume per anion), page 2 the fluxes at\n"
         "the last record (t = hp x 10 x 0.1, the end of the run, not a steady\n"
         "state) by ion and pathway. With --sweep, draws the state at the end of\n"
         "every point's run in a cellsweep output directory against the varied\n"
         "parameters. With --branch, draws a branch of steady states that\n"
         "cellsteady --continue wrote (branch.csv).\n"
         "\n"
         "The format follows OUT's extension: .png, .svg or .pdf. A PDF holds both\n"
         "pages; for PNG and SVG, page 2 goes to OUT with -2 before the extension\n"
         "(run.png -> run-2.png), or to the file given with --fluxes.\n"
         "RESP_FILE - reads standard input; -o - writes the picture to standard\n"
         "output (page 2 only in a PDF or with --fluxes). --sweep takes the\n"
         "cellsweep directory, its sweep.db or a summary.csv.\n"
         "\n"
         "Options:\n"
         "  -o, --output=OUT      the picture to write (.png, .svg or .pdf)\n"
         "      --fluxes=OUT2     write the flux page to OUT2 instead (any format)\n"
         "      --sweep=DIR       draw the summary.csv of a cellsweep directory (DIR,\n"
         "                        or the summary file itself)\n"
         "      --branch=FILE     draw a branch.csv of cellsteady: each steady quantity\n"
         "                        against the parameter, unstable parts dashed\n"
         "      --size=WxH        page size: pixels for PNG (default 1200x900),\n"
         "                        points for SVG and PDF (default 842x632)\n"
         "      --title=TEXT      page title (default: RESP_FILE as given, or the\n"
         "                        names of the varied parameters)\n"
         "      --format=FORMAT   png, svg or pdf, in place of OUT's extension (for\n"
         "                        -o -, standard output, the default is png)\n"
         "      --time-unit=UNIT  unit of the time t on the axes (default: model time)\n"
         "      --conc-unit=UNIT  unit of the concentrations (default: mmol/l, the\n"
         "                        unit of datap.txt's concentrations)\n"
         "  -h, --help            show this help and exit\n"
         "  -V, --version         show the version and exit\n"
         "\n"
         "Examples:\n"
         "  cellplot resp.txt -o run.png          time course in run.png, fluxes in run-2.png\n"
         "  cellplot resp.txt -o run.pdf --time-unit s --conc-unit mM\n"
         "  cellplot --sweep pump-nkcc -o sweep.png\n"
         "  cellplot --branch rest/branch.csv -o branch.png\n"
         "  ssh host cat run1/resp.txt | cellplot - -o - --format pdf > run1.pdf\n"
         "\n"
         "A file cut short by a fault stop is drawn as far as it goes; what it lacks\n"
         "is said on standard error.\n"
         "Exit status: 0 when drawn, 1 when there is nothing to draw or an output\n"
         "cannot be written, 2 for a usage error or an input that cannot be read\n"
         "or is not a result file.\n";
}

}  // namespace cell::plot
