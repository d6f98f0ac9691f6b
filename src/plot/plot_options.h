// The command line of cellplot.
#pragma once

#include <optional>
#include <string>

namespace cell::plot {

enum class OutputFormat { Png, Svg, Pdf };

// The picture format named by a file's extension (.png, .svg, .pdf, in any
// case); empty for any other extension.
std::optional<OutputFormat> FormatOfPath(const std::string& path);

// True for formats that hold several pages in one file.
bool HoldsSeveralPages(OutputFormat format);

// The file that takes page 2 of a single-page format when --fluxes is not
// given: OUT with "-2" before its extension ("run.png" -> "run-2.png").
std::string SecondPagePath(const std::string& out);

// "-" as RESP_FILE is standard input, as OUT or OUT2 standard output.
inline constexpr const char* kStandardStream = "-";

struct PlotOptions {
  std::string respFile;       // RESP_FILE; empty with --sweep
  std::string sweepDir;       // --sweep DIR: the directory or its summary file
  std::string branchFile;     // --branch FILE: a branch.csv of cellsteady
  std::string output;         // -o OUT
  std::string fluxesOutput;   // --fluxes OUT2
  int width = 0, height = 0;  // --size WxH; 0: the default size
  std::string title;          // --title; empty: the input's name
  std::optional<OutputFormat> format;  // --format; empty: by extension ("-": PNG)
  std::string timeUnit;        // --time-unit; empty: model time (PageText)
  std::string concUnit;        // --conc-unit; empty: mmol/l (PageText)
  bool help = false, version = false;
};

struct OptionsResult {
  std::optional<PlotOptions> options;
  std::string error;  // one line naming the problem, when `options` is empty
};

// The format of the picture written to `path` (OUT or OUT2): --format when
// given, else the extension; PNG for standard output without --format.
// Only for paths ParsePlotOptions has accepted.
OutputFormat FormatOf(const PlotOptions& options, const std::string& path);

// Reads GNU-style options (long options may be abbreviated, take their value
// as --name=VALUE or --name VALUE, and may come after the operand). Checks
// that exactly one input is given, that -o is given, and that every output's
// extension names a known format. --help and --version skip the checks.
OptionsResult ParsePlotOptions(int argc, char** argv);

// The text of --help.
std::string HelpText();

}  // namespace cell::plot
