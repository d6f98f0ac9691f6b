// cellplot: draws a cellbalance result file, or a cellsweep summary, as
// PNG, SVG or PDF pictures.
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

int Fail(int status, const std::string& message) {
  std::cerr << "cellplot: " << message << "\n";
  return status;
}

// The whole file, or an empty result when it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path, std::string& why) {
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
  for (const std::string& item : file.missing) std::cerr << "cellplot: " << options.respFile << ": " << item << "\n";

  const std::string shown =
      options.respFile.size() <= 50 ? options.respFile : std::filesystem::path(options.respFile).filename().string();
  const PageText text = TextFor(options, shown);
  const OutputFormat format = *FormatOfPath(options.output);
  std::string secondPath = options.fluxesOutput;
  if (secondPath.empty() && !HoldsSeveralPages(format)) secondPath = SecondPagePath(options.output);

  try {
    const auto [width, height] = PageSize(options, format);
    Canvas first(options.output, format, width, height);
    DrawTimeCoursePage(first, file, text);
    if (secondPath.empty()) {
      DrawFluxPage(first, file, text);
      first.Finish();
    } else {
      const OutputFormat secondFormat = *FormatOfPath(secondPath);
      const auto [secondWidth, secondHeight] = PageSize(options, secondFormat);
      Canvas second(secondPath, secondFormat, secondWidth, secondHeight);
      DrawFluxPage(second, file, text);
      first.Finish();
      second.Finish();
    }
  } catch (const PlotError& error) {
    return Fail(kNotDrawn, error.what());
  }
  return kDrawn;
}

int DrawSweep(const PlotOptions& options) {
  const std::string summaryPath = (std::filesystem::path(options.sweepDir) / "summary.csv").string();
  std::string why;
  const auto bytes = ReadWhole(summaryPath, why);
  if (!bytes) return Fail(kBadUse, "cannot read " + summaryPath + ": " + why);
  const SweepReadResult read = ParseSweepSummary(*bytes);
  if (!read.summary) return Fail(kBadUse, summaryPath + ": " + read.error);
  if (read.summary->parameters.empty()) return Fail(kNotDrawn, summaryPath + ": no parameter varies");
  const SweepPlan plan = PlanSweep(*read.summary);
  for (const std::string& note : plan.notes) std::cerr << "cellplot: " << summaryPath << ": " << note << "\n";
  if (plan.lines.empty()) return Fail(kNotDrawn, summaryPath + " holds no point to draw");

  std::string title = "Sweep of " + plan.xName + (plan.lineName.empty() ? "" : " and " + plan.lineName);
  const PageText text = TextFor(options, title);
  try {
    const OutputFormat format = *FormatOfPath(options.output);
    const auto [width, height] = PageSize(options, format);
    Canvas canvas(options.output, format, width, height);
    DrawSweepPage(canvas, plan, text);
    canvas.Finish();
  } catch (const PlotError& error) {
    return Fail(kNotDrawn, error.what());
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
