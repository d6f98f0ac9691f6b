// cellsens: ranks the parameters of the cell by their influence on its
// outcome. Runs a Saltelli (Sobol indices) or Morris design around a base
// parameter file, analyses the outputs, and writes the table to standard
// output, DIR/indices.csv and the pictures DIR/indices.png, .svg and .pdf.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "app/sens_command_line.h"
#include "app/sens_runs.h"
#include "base/faults.h"
#include "base/file_replace.h"
#include "model/parameters.h"
#include "plot/indices_page.h"
#include "sens/report.h"
#include "sens/study_options.h"
#include "sweep/parameter_file.h"

namespace {

namespace fs = std::filesystem;
using cell::sens::UsageError;

constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 1;

void CheckOutputDir(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) throw UsageError("output " + dir.string() + " exists and is not a directory");
  if (!fs::is_empty(dir, error) || error) throw UsageError("output directory " + dir.string() + " is not empty");
}

std::string Clock(double seconds) {
  const auto s = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}
  void Show(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "\rcellsens: " + std::to_string(done) + "/" + std::to_string(total) + " runs, " +
                       Clock(elapsed) + " elapsed";
    if (done > 0 && done < total) {
      line += ", about " + Clock(elapsed * static_cast<double>(total - done) / static_cast<double>(done)) + " left";
    }
    line += "\x1b[K";
    if (done == total) line += "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point start_;
};

// Writes `bytes` to `path` in one piece: a temporary file beside it, every
// write and the close checked, then the rename.
void WriteWholeFile(const fs::path& path, const std::string& bytes) {
  const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      throw std::runtime_error("cannot write " + path.string());
    }
  }
  std::error_code error;
  fs::rename(temp, path, error);
  if (error) {
    fs::remove(temp, error);
    throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
  }
}

std::vector<cell::plot::IndexPanel> Panels(const cell::sens::Study& study,
                                           const std::vector<cell::sens::OutputResult>& results) {
  std::vector<cell::plot::IndexPanel> panels;
  const bool sobol = study.method == cell::sens::Method::kSobol;
  const std::string groupWord = study.method == cell::sens::Method::kSobol ? "samples" : "trajectories";
  for (const auto& r : results) {
    cell::plot::IndexPanel panel;
    panel.title = cell::sens::OutputTitle(r.output);
    const std::uint64_t groups = cell::sens::GroupCount(r.indices), dropped = cell::sens::DroppedCount(r.indices);
    panel.note = std::to_string(groups) + " " + groupWord + ", " + std::to_string(dropped) + " dropped";
    if (study.factors.size() > cell::plot::kBarsPerPanel) {
      if (sobol) {
        panel.note += "; the " + std::to_string(cell::plot::kBarsPerPanel) + " largest ST of " +
                      std::to_string(study.factors.size()) + " shown";
      }
    }
    if (!cell::sens::Defined(r.indices)) {
      panel.message = groups - dropped < 2 ? "not two " + groupWord + " with a value in every run"
                                           : "the output does not vary";
    } else {
      for (const std::size_t i : cell::sens::RankOrder(r.indices)) {
        panel.names.push_back(study.factors[i].name);
        if (const auto* s = std::get_if<cell::sens::SobolResult>(&r.indices)) {
          const auto& x = s->indices[i];
          panel.first.push_back(x.s1);
          panel.firstLow.push_back(x.s1Interval.low);
          panel.firstHigh.push_back(x.s1Interval.high);
          panel.second.push_back(x.st);
          panel.secondLow.push_back(x.stInterval.low);
          panel.secondHigh.push_back(x.stInterval.high);
        } else {
          const auto& x = std::get<cell::sens::MorrisResult>(r.indices).indices[i];
          panel.first.push_back(x.muStar);
          panel.firstLow.push_back(x.muStarInterval.low);
          panel.firstHigh.push_back(x.muStarInterval.high);
          panel.second.push_back(x.sigma);
          panel.secondLow.push_back(x.sigmaInterval.low);
          panel.secondHigh.push_back(x.sigmaInterval.high);
        }
      }
    }
    panels.push_back(std::move(panel));
  }
  return panels;
}

// DIR/indices.png, .svg and .pdf; the single-page formats put page p > 1
// into indices-p.png and indices-p.svg.
void DrawPictures(const fs::path& dir, const cell::sens::Study& study,
                  const std::vector<cell::sens::OutputResult>& results, unsigned replicates) {
  using namespace cell::plot;
  const std::vector<IndexPanel> panels = Panels(study, results);
  const bool sobol = study.method == cell::sens::Method::kSobol;
  const IndexKind kind = sobol ? IndexKind::kSobol : IndexKind::kMorris;
  const std::string title = sobol ? "Sobol indices: which parameters matter?" : "Morris screening: which parameters matter?";
  const std::string subtitle =
      std::to_string(study.factors.size()) + " parameters, " +
      (sobol ? "N = " + std::to_string(study.size) : "R = " + std::to_string(study.size) + " on " +
                                                         std::to_string(study.levels) + " levels") +
      " (" + std::to_string(cell::sens::RunCount(study)) + " runs), 95% bootstrap intervals from " +
      std::to_string(replicates) + " resamples, seed " + std::to_string(study.seed);
  const std::size_t pages = std::max<std::size_t>(1, (panels.size() + kPanelsPerPage - 1) / kPanelsPerPage);
  int width = 0, height = 0;
  IndexPageSize(panels.size(), width, height);
  const std::pair<OutputFormat, std::string> formats[] = {
      {OutputFormat::Png, "png"}, {OutputFormat::Svg, "svg"}, {OutputFormat::Pdf, "pdf"}};
  // Every picture is drawn in memory first; then all files are written
  // whole, replacing the old ones together or not at all.
  std::vector<std::string> paths, pictures;
  for (const auto& [format, extension] : formats) {
    std::vector<std::unique_ptr<Canvas>> canvases;
    const std::size_t files = HoldsSeveralPages(format) ? 1 : pages;
    for (std::size_t p = 0; p < files; ++p) {
      const std::string name = "indices" + (p == 0 ? std::string() : "-" + std::to_string(p + 1)) + "." + extension;
      paths.push_back((dir / name).string());
      canvases.push_back(std::make_unique<Canvas>(format, width, height));
    }
    std::vector<Canvas*> pointers;
    for (auto& c : canvases) pointers.push_back(c.get());
    DrawIndexPages(pointers, kind, title, subtitle, panels);
    for (auto& c : canvases) pictures.push_back(c->Finish());
  }
  std::vector<cell::FileContent> contents;
  for (std::size_t i = 0; i < paths.size(); ++i) contents.push_back({paths[i], pictures[i]});
  if (const auto error = cell::ReplaceFiles(contents, "cellsens")) throw PlotError(*error);
}

int Run(int argc, char* argv[]) {
  cell::app::SensCommandLine cl;
  cell::sens::Study study;
  cell::sweep::ParameterSet base;
  unsigned threads = 1;
  try {
    cl = cell::app::ParseSensCommandLine(argc, argv);
    if (cl.help) {
      std::fputs(cell::app::SensUsageText().c_str(), stdout);
      return 0;
    }
    if (cl.version) {
      std::puts("cellsens (cellbalance) " CELLBALANCE_VERSION);
      return 0;
    }
    threads = cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    if (cl.analyze || cl.resume) throw UsageError("this build of cellsens keeps no sweep database yet");
    int fault = 0;
    std::optional<cell::sweep::ParameterSet> read = cell::sweep::ReadParameterFileAt(cl.base, fault);
    if (!read) {
      std::fprintf(stderr, "cellsens: cannot read the base file %s: fault %03d, %s\n", cl.base.c_str(), fault,
                   cell::FaultReason(fault).c_str());
      return fault;
    }
    base = std::move(*read);
    std::vector<std::string> notes;
    study.factors = cell::sens::ResolveRanges(cl.ranges, base.values, notes);
    for (const std::string& note : notes) std::fprintf(stderr, "cellsens: note: %s\n", note.c_str());
    for (const cell::sens::FactorRange& f : study.factors) {
      if (!cell::sweep::RealToken(f.from) || !cell::sweep::RealToken(f.to)) {
        throw UsageError("--range " + f.name + ": the ends must be writable as parameter-file numbers (magnitudes from 1E-105 to 1E122)");
      }
    }
    for (std::size_t i = 0; i < cell::kHpIndex; ++i) {
      if (!cell::sweep::RealToken(base.values[i])) {
        throw UsageError("base value of " + std::string(cell::kParameters[i].name) +
                         " cannot be written as a parameter-file number of at most 64 characters");
      }
    }
    cell::sens::ParseMethod(*cl.method, study);
    study.seed = cl.seed.value_or(0);
    if (cell::sens::RunCount(study) / (study.method == cell::sens::Method::kSobol ? study.factors.size() + 2 : study.factors.size() + 1) != study.size ||
        cell::sens::RunCount(study) > cell::sens::kMaxRuns) {
      throw UsageError("--method " + *cl.method + " with " + std::to_string(study.factors.size()) +
                       " parameters needs more than " + std::to_string(cell::sens::kMaxRuns) + " runs");
    }
    CheckOutputDir(*cl.dir);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellsens: %s (try 'cellsens --help')\n", e.what());
    return kUsageStatus;
  }

  try {
    const fs::path dir = *cl.dir;
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) throw std::runtime_error("cannot create " + dir.string() + ": " + error.message());
    ProgressLine progress(::isatty(STDERR_FILENO) == 1);
    const auto values = cell::app::RunStudy(study, base, cl.outputs, threads,
                                            [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); });
    std::vector<cell::sens::OutputResult> results;
    for (std::size_t o = 0; o < cl.outputs.size(); ++o) {
      results.push_back({cl.outputs[o], cell::sens::Analyze(study, values[o], threads, cl.replicates)});
    }
    WriteWholeFile(dir / "indices.csv", cell::sens::IndicesCsv(study, results));
    DrawPictures(dir, study, results, cl.replicates);
    std::fputs(cell::sens::IndicesTable(study, results, cl.replicates).c_str(), stdout);
    std::fflush(stdout);
    for (const std::string& w : cell::sens::DropWarnings(study, results)) {
      std::fprintf(stderr, "cellsens: warning: %s\n", w.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cellsens: %s\n", e.what());
    return kOutputStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
