// cellplot: draws a cellbalance result file, or a cellsweep summary, as
// PNG, SVG or PDF pictures.
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "plot/plot_canvas.h"
#include "plot/plot_options.h"
#include "plot/plot_pages.h"
#include "plot/plot_text.h"
#include "plot/resp_parser.h"
#include "plot/sweep_summary.h"

namespace {

using namespace cell::plot;

constexpr int kDrawn = 0;
constexpr int kNotDrawn = 1;
constexpr int kBadUse = 2;

// The page size when --size is not given: pixels for PNG; for the vector
// formats points, about an A4 page across.
std::pair<int, int> PageSize(const PlotOptions& options, OutputFormat format) {
  if (options.width) return {options.width, options.height};
  return format == OutputFormat::Png ? std::pair{1200, 900} : std::pair{842, 632};
}

// Messages quote file names and lines of the input, which may hold any
// bytes: what would not print as itself goes out escaped.
int Fail(int status, const std::string& message) {
  std::cerr << "cellplot: " << Printable(message) << "\n";
  return status;
}

void Note(const std::string& message) { std::cerr << "cellplot: " << Printable(message) << "\n"; }

// The whole file ("-": standard input), or an empty result when it cannot be
// read.
std::optional<std::string> ReadWhole(const std::string& path, std::string& why) {
  if (path == kStandardStream) {
    std::ostringstream bytes;
    bytes << std::cin.rdbuf();
    if (std::cin.bad()) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    return bytes.str();
  }
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    why = "it is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where a picture is drawn: the file itself, or for standard output a file
// in a private temporary directory, copied out when complete.
class PictureTarget {
 public:
  explicit PictureTarget(const std::string& path) : path_(path) {
    if (path != kStandardStream) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "cellplot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw PlotError(std::string("cannot make a temporary directory: ") + std::strerror(errno));
    dir_ = pattern;
  }
  ~PictureTarget() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  PictureTarget(const PictureTarget&) = delete;
  PictureTarget& operator=(const PictureTarget&) = delete;

  // The file to draw into.
  std::string DrawPath() const { return dir_.empty() ? path_ : (std::filesystem::path(dir_) / "picture").string(); }

  // After the canvas is finished: for standard output, copies the picture
  // there; throws PlotError when that fails.
  void Deliver() const {
    if (dir_.empty()) return;
    std::string why;
    const auto bytes = ReadWhole(DrawPath(), why);
    if (!bytes) throw PlotError("cannot read the picture back: " + why);
    std::cout.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    std::cout.flush();
    if (!std::cout) throw PlotError("cannot write the picture to standard output");
  }

 private:
  std::string path_, dir_;
};

PageText TextFor(const PlotOptions& options, const std::string& defaultTitle) {
  return {options.title.empty() ? defaultTitle : options.title, options.timeUnit, options.concUnit};
}

int DrawResultFile(const PlotOptions& options) {
  std::string why;
  const auto bytes = ReadWhole(options.respFile, why);
  if (!bytes) return Fail(kBadUse, "cannot read " + options.respFile + ": " + why);
  const ParseResult parsed = ParseRespFile(*bytes);
  if (!parsed.file) return Fail(kBadUse, options.respFile + ": " + parsed.error);
  const RespFile& file = *parsed.file;

  const bool timeCourse = !TimeCourseRecords(file).empty();
  const bool fluxes = HasFluxCells(file);
  if (!timeCourse && !fluxes) {
    std::string lacking = file.missing.empty() ? "no records and no flux tables" : file.missing.front();
    if (lacking.starts_with("everything: ")) lacking.erase(0, 12);
    return Fail(kNotDrawn, options.respFile + " holds nothing to draw: " + lacking);
  }
  for (const std::string& item : file.missing) Note(options.respFile + ": " + item);

  const std::string shown =
      options.respFile == kStandardStream ? "standard input"
      : options.respFile.size() <= 50     ? options.respFile
                                          : std::filesystem::path(options.respFile).filename().string();
  const PageText text = TextFor(options, shown);
  const OutputFormat format = FormatOf(options, options.output);
  std::string secondPath = options.fluxesOutput;
  bool secondPage = true;
  if (secondPath.empty() && !HoldsSeveralPages(format)) {
    if (options.output == kStandardStream) {
      secondPage = false;
      Note("the flux page is not drawn: standard output takes one PNG or SVG page (use --fluxes OUT2 or --format pdf)");
    } else {
      secondPath = SecondPagePath(options.output);
    }
  }

  try {
    const auto [width, height] = PageSize(options, format);
    const PictureTarget firstTarget(options.output);
    Canvas first(firstTarget.DrawPath(), format, width, height);
    DrawTimeCoursePage(first, file, text);
    if (secondPath.empty()) {
      if (secondPage) DrawFluxPage(first, file, text);
      first.Finish();
      firstTarget.Deliver();
    } else {
      const OutputFormat secondFormat = FormatOf(options, secondPath);
      const auto [secondWidth, secondHeight] = PageSize(options, secondFormat);
      const PictureTarget secondTarget(secondPath);
      Canvas second(secondTarget.DrawPath(), secondFormat, secondWidth, secondHeight);
      DrawFluxPage(second, file, text);
      first.Finish();
      second.Finish();
      firstTarget.Deliver();
      secondTarget.Deliver();
    }
  } catch (const PlotError& error) {
    return Fail(kNotDrawn, error.what());
  }
  return kDrawn;
}

int DrawSweep(const PlotOptions& options) {
  // The directory of a sweep, or its summary file named directly.
  std::error_code error;
  const std::string summaryPath = std::filesystem::is_directory(options.sweepDir, error)
                                      ? (std::filesystem::path(options.sweepDir) / "summary.csv").string()
                                      : options.sweepDir;
  std::string why;
  const auto bytes = ReadWhole(summaryPath, why);
  if (!bytes) return Fail(kBadUse, "cannot read " + summaryPath + ": " + why);
  const SweepReadResult read = ParseSweepSummary(*bytes);
  if (!read.summary) return Fail(kBadUse, summaryPath + ": " + read.error);
  if (read.summary->parameters.empty()) return Fail(kNotDrawn, summaryPath + ": no parameter varies");
  const SweepPlan plan = PlanSweep(*read.summary);
  for (const std::string& note : plan.notes) Note(summaryPath + ": " + note);
  if (plan.lines.empty()) return Fail(kNotDrawn, summaryPath + " holds no point to draw");

  std::string title = "Sweep of " + plan.xName + (plan.lineName.empty() ? "" : " and " + plan.lineName);
  const PageText text = TextFor(options, title);
  try {
    const OutputFormat format = FormatOf(options, options.output);
    const auto [width, height] = PageSize(options, format);
    const PictureTarget target(options.output);
    Canvas canvas(target.DrawPath(), format, width, height);
    DrawSweepPage(canvas, plan, text);
    canvas.Finish();
    target.Deliver();
  } catch (const PlotError& failure) {
    return Fail(kNotDrawn, failure.what());
  }
  return kDrawn;
}

}  // namespace

int main(int argc, char** argv) {
  const OptionsResult parsed = ParsePlotOptions(argc, argv);
  if (!parsed.options) return Fail(kBadUse, parsed.error + " (try 'cellplot --help')");
  const PlotOptions& options = *parsed.options;
  if (options.help) {
    std::cout << HelpText();
    return kDrawn;
  }
  if (options.version) {
    std::cout << "cellplot " CELLBALANCE_VERSION "\n";
    return kDrawn;
  }
  return options.sweepDir.empty() ? DrawResultFile(options) : DrawSweep(options);
}
