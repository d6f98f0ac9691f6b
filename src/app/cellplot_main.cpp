// cellplot: draws a cellbalance result file, or a cellsweep summary, as
// PNG, SVG or PDF pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include "base/bounded_read.h"
#include "base/command_line.h"
#include "base/file_replace.h"
#include "plot/plot_canvas.h"
#include "plot/plot_options.h"
#include "plot/plot_pages.h"
#include "plot/plot_text.h"
#include "plot/resp_parser.h"
#include "plot/run_directory.h"
#include "plot/run_page.h"
#include "plot/sweep_summary.h"
#include "sweep/store.h"
#include "sweep/summary.h"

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

// The bounds of a sweep's summary.csv (or cellsteady's branch.csv) read for
// a picture: the whole file is held in memory, and no header or row of
// either is near a line's bound.
constexpr cell::ReadBounds kSummaryBounds{std::uint64_t{1} << 29, std::uint64_t{1} << 16, 0, false};

// The whole summary ("-": standard input) within kSummaryBounds, or an empty
// result with `why` set when it cannot be read.
std::optional<std::string> ReadSummary(const std::string& path, std::string& why) {
  return path == kStandardStream ? cell::ReadBoundedFrom(0, kSummaryBounds, why) : cell::ReadBounded(path, kSummaryBounds, why);
}

// The result file at `path` ("-": standard input), read one line at a time,
// so that a file of any size needs only the memory of its longest line; empty
// with `why` set when it cannot be read.
std::optional<ParseResult> ReadResultFile(const std::string& path, std::string& why) {
  const bool standardInput = path == kStandardStream;
  const int fd = standardInput ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    if (!standardInput) ::close(fd);
    why = "it is a directory";
    return std::nullopt;
  }
  int readError = 0;
  ParseResult parsed = ParseResp([fd, &readError](char* buffer, std::size_t capacity) -> std::size_t {
    while (true) {
      const ssize_t n = ::read(fd, buffer, capacity);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        readError = errno;
        return 0;
      }
    }
  });
  if (!standardInput) ::close(fd);
  if (readError != 0) {
    why = std::strerror(readError);
    return std::nullopt;
  }
  return parsed;
}

// Writes all of `bytes` to standard output; the error number, or 0.
int WriteStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Writes the drawn pictures: the files all or none (each under a temporary
// name, renamed into place once every one is written whole), then the one
// for standard output, if any. The status of the run.
int WritePictures(const std::vector<cell::FileContent>& pictures) {
  std::vector<cell::FileContent> files;
  std::optional<std::string_view> standardOutput;
  for (const cell::FileContent& picture : pictures) {
    if (picture.path == kStandardStream) {
      standardOutput = picture.bytes;
    } else {
      files.push_back(picture);
    }
  }
  if (const auto error = cell::ReplaceFiles(files, "cellplot")) return Fail(kNotDrawn, *error);
  if (standardOutput) {
    if (const int error = WriteStandardOutput(*standardOutput); error != 0) {
      return Fail(kNotDrawn, std::string("cannot write standard output: ") + std::strerror(error));
    }
  }
  return kDrawn;
}

PageText TextFor(const PlotOptions& options, const std::string& defaultTitle) {
  return {options.title.empty() ? defaultTitle : options.title, options.timeUnit, options.concUnit};
}

// Draws two pages: both into OUT when its format holds several pages,
// otherwise the second into --fluxes OUT2 or OUT-2 (not drawn when OUT is
// standard output); writes them all or none.
int DrawTwoPages(const PlotOptions& options, const PageText& text,
                 const std::function<void(Canvas&, const PageText&)>& drawFirst,
                 const std::function<void(Canvas&, const PageText&)>& drawSecond) {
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

  std::string firstBytes, secondBytes;
  try {
    const auto [width, height] = PageSize(options, format);
    Canvas first(format, width, height, TextPageHeight(width, height));
    drawFirst(first, text);
    if (secondPath.empty()) {
      if (secondPage) drawSecond(first, text);
    } else {
      const OutputFormat secondFormat = FormatOf(options, secondPath);
      const auto [secondWidth, secondHeight] = PageSize(options, secondFormat);
      Canvas second(secondFormat, secondWidth, secondHeight, TextPageHeight(secondWidth, secondHeight));
      drawSecond(second, text);
      secondBytes = second.Finish();
    }
    firstBytes = first.Finish();
  } catch (const PlotError& failure) {
    return Fail(kNotDrawn, failure.what());
  }
  std::vector<cell::FileContent> pictures = {{options.output, firstBytes}};
  if (!secondPath.empty()) pictures.push_back({secondPath, secondBytes});
  return WritePictures(pictures);
}

int DrawResultFile(const PlotOptions& options) {
  std::string why;
  const auto parsed = ReadResultFile(options.respFile, why);
  if (!parsed) return Fail(kBadUse, "cannot read " + options.respFile + ": " + why);
  if (!parsed->file) return Fail(kBadUse, options.respFile + ": " + parsed->error);
  const RespFile& file = *parsed->file;
  if (const auto undrawable = UndrawableRange(file)) return Fail(kBadUse, options.respFile + ": " + *undrawable);

  const std::size_t records = TimeCourseRecords(file).size();
  const bool timeCourse = records > 0;
  const bool fluxes = HasFluxCells(file);
  if (!timeCourse && !fluxes) {
    std::string lacking = file.missing.empty() ? "no records and no flux tables" : file.missing.front();
    if (lacking.starts_with("everything: ")) lacking.erase(0, 12);
    return Fail(kNotDrawn, options.respFile + " holds nothing to draw: " + lacking);
  }
  for (const std::string& item : file.missing) Note(options.respFile + ": " + item);
  if (records > kRecordsWritten) {
    Note(options.respFile + ": " + std::to_string(records) + " records, more than the " +
         std::to_string(kRecordsWritten) + " cellbalance writes; drawn without a marker at each");
  }

  const std::string shown =
      options.respFile == kStandardStream ? "standard input"
      : options.respFile.size() <= 50     ? options.respFile
                                          : std::filesystem::path(options.respFile).filename().string();
  return DrawTwoPages(options, TextFor(options, shown), [&](Canvas& canvas, const PageText& text) {
    DrawTimeCoursePage(canvas, file, text);
  }, [&](Canvas& canvas, const PageText& text) { DrawFluxPage(canvas, file, text); });
}

// A cellrun directory: its time course with the changes marked, then the
// fluxes at the end of each segment.
int DrawRunDirectory(const PlotOptions& options) {
  std::string why;
  const std::optional<RunDirectory> run = ReadRunDirectory(options.respFile, why);
  if (!run) return Fail(kBadUse, why);
  if (const auto undrawable = UndrawableRange(run->course)) return Fail(kBadUse, options.respFile + ": " + *undrawable);
  return DrawTwoPages(options, TextFor(options, options.respFile), [&](Canvas& canvas, const PageText& text) {
    DrawRunCoursePage(canvas, *run, text);
  }, [&](Canvas& canvas, const PageText& text) { DrawSegmentFluxPage(canvas, *run, text); });
}

int DrawSweep(const PlotOptions& options) {
  // The directory of a sweep (its sweep.db, or its summary.csv when there is
  // no database), or either file named directly.
  std::error_code error;
  std::string summaryPath = options.sweepDir;
  if (std::filesystem::is_directory(options.sweepDir, error)) {
    const std::filesystem::path dir(options.sweepDir);
    summaryPath = (std::filesystem::exists(dir / "sweep.db", error) ? dir / "sweep.db" : dir / "summary.csv").string();
  }
  SweepReadResult read;
  if (cell::sweep::IsSqliteFile(summaryPath)) {
    // Refused as every program that reads a sweep database refuses it.
    try {
      read = ParseSweepSummary(cell::sweep::SummaryText(cell::sweep::SweepStore::OpenForReading(summaryPath)));
    } catch (const cell::sweep::StoreError& e) {
      return Fail(kBadUse, e.what());
    }
  } else {
    std::string why;
    const auto bytes = ReadSummary(summaryPath, why);
    if (!bytes) return Fail(kBadUse, "cannot read " + summaryPath + ": " + why);
    read = ParseSweepSummary(*bytes);
  }
  if (!read.summary) return Fail(kBadUse, summaryPath + ": " + read.error);
  if (read.summary->parameters.empty()) return Fail(kNotDrawn, summaryPath + ": no parameter varies");
  if (const std::optional<SamplePlan> sample = PlanSample(*read.summary)) {
    for (const std::string& note : sample->notes) Note(summaryPath + ": " + note);
    if (sample->x.front().empty()) return Fail(kNotDrawn, summaryPath + " holds no point to draw");
    std::string names;
    for (const std::string& name : sample->parameters) names += (names.empty() ? "" : ", ") + name;
    const PageText text = TextFor(options, "Sample of " + names);
    std::string picture;
    try {
      const OutputFormat format = FormatOf(options, options.output);
      const auto [width, height] = PageSize(options, format);
      Canvas canvas(format, width, height, TextPageHeight(width, height));
      DrawSamplePage(canvas, *sample, text);
      picture = canvas.Finish();
    } catch (const PlotError& failure) {
      return Fail(kNotDrawn, failure.what());
    }
    return WritePictures({{options.output, picture}});
  }
  const SweepPlan plan = PlanSweep(*read.summary);
  for (const std::string& note : plan.notes) Note(summaryPath + ": " + note);
  if (plan.lines.empty()) return Fail(kNotDrawn, summaryPath + " holds no point to draw");

  std::string title = "Sweep of " + plan.xName + (plan.lineName.empty() ? "" : " and " + plan.lineName);
  const PageText text = TextFor(options, title);
  std::string picture;
  try {
    const OutputFormat format = FormatOf(options, options.output);
    const auto [width, height] = PageSize(options, format);
    Canvas canvas(format, width, height, TextPageHeight(width, height));
    DrawSweepPage(canvas, plan, text);
    picture = canvas.Finish();
  } catch (const PlotError& failure) {
    return Fail(kNotDrawn, failure.what());
  }
  return WritePictures({{options.output, picture}});
}

int DrawBranch(const PlotOptions& options) {
  std::string why;
  const auto bytes = ReadSummary(options.branchFile, why);
  if (!bytes) return Fail(kBadUse, "cannot read " + options.branchFile + ": " + why);
  std::string picture;
  try {
    const BranchPlot branch = ReadBranch(*bytes);
    const OutputFormat format = FormatOf(options, options.output);
    const auto [width, height] = PageSize(options, format);
    Canvas canvas(format, width, height, TextPageHeight(width, height));
    DrawBranchPage(canvas, branch, TextFor(options, "Branch of steady states in " + branch.parameter));
    picture = canvas.Finish();
  } catch (const PlotError& failure) {
    return Fail(kNotDrawn, options.branchFile + ": " + failure.what());
  }
  return WritePictures({{options.output, picture}});
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard output is a write error to report, not a
  // signal that ends the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, reported
  // as any write error, instead of killing the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  const OptionsResult parsed = ParsePlotOptions(argc, argv);
  if (!parsed.options) return Fail(kBadUse, parsed.error + " (try 'cellplot --help')");
  const PlotOptions& options = *parsed.options;
  if (cell::PrintHelpOrVersion(options.help, options.version, "cellplot", HelpText(), CELLBALANCE_VERSION)) return kDrawn;
  if (!options.branchFile.empty()) return DrawBranch(options);
  if (!options.sweepDir.empty()) return DrawSweep(options);
  return IsRunDirectory(options.respFile) ? DrawRunDirectory(options) : DrawResultFile(options);
}
