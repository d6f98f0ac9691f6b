// cellsens: ranks the parameters of the cell by their influence on its
// outcome. Runs a Saltelli (Sobol indices) or Morris design around a base
// parameter file through the sweep engine into DIR/sweep.db, analyses the
// outputs, and writes the table to standard output, DIR/indices.csv and the
// pictures DIR/indices.png, .svg and .pdf. `cellsens analyze DIR` does the
// analysis alone, on a finished, resumed or merged database.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "app/long_run.h"
#include "base/command_line.h"
#include "base/phase_hook.h"
#include "base/plain_number.h"
#include "base/quoted_token.h"
#include "sens/command_line.h"
#include "sens/study_source.h"
#include "sens/stored_outputs.h"
#include "base/file_replace.h"
#include "plot/indices_page.h"
#include "sens/report.h"
#include "sens/study_options.h"
#include "sweep/parameter_file.h"
#include "sweep/store.h"
#include "sweep/sweep_job.h"
#include "base/usage_error.h"

namespace {

namespace fs = std::filesystem;
using cell::UsageError;

constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 1;
constexpr const char* kDatabaseName = "sweep.db";

const cell::sweep::JobWords kWords{"cellsens", "runs", "study", " and analyses them"};

// Prints what a step of the job says; returns its exit status (0: go on).
int Say(const cell::sweep::JobStatus& status) {
  std::fputs(status.text.c_str(), stderr);
  return status.status;
}

std::vector<cell::plot::IndexPanel> Panels(const cell::sens::Study& study,
                                           const std::vector<cell::sens::OutputResult>& results) {
  std::vector<cell::plot::IndexPanel> panels;
  const bool sobol = study.method == cell::sens::Method::kSobol;
  const std::string groupWord = study.method == cell::sens::Method::kSobol ? "samples" : "trajectories";
  for (const auto& r : results) {
    cell::plot::IndexPanel panel;
    panel.title = cell::sens::OutputLabel(r);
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

// Pictures drawn in memory: their paths and bytes.
struct Pictures {
  std::vector<std::string> paths, bytes;
};

// DIR/STEM.png, .svg and .pdf (STEM is "indices" or IndicesStem's), drawn
// in memory; the single-page formats put page p > 1 into STEM-p.png and
// STEM-p.svg. Calls checkStop before each format.
Pictures DrawPictures(const fs::path& dir, const std::string& stem, const cell::sens::Study& study,
                      const std::vector<cell::sens::OutputResult>& results, unsigned replicates,
                      const std::function<void()>& checkStop) {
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
    checkStop();
    std::vector<std::unique_ptr<Canvas>> canvases;
    const std::size_t files = HoldsSeveralPages(format) ? 1 : pages;
    for (std::size_t p = 0; p < files; ++p) {
      const std::string name = stem + (p == 0 ? std::string() : "-" + std::to_string(p + 1)) + "." + extension;
      paths.push_back((dir / name).string());
      canvases.push_back(std::make_unique<Canvas>(format, width, height));
    }
    std::vector<Canvas*> pointers;
    for (auto& c : canvases) pointers.push_back(c.get());
    DrawIndexPages(pointers, kind, title, subtitle, panels);
    for (auto& c : canvases) pictures.push_back(c->Finish());
  }
  return {std::move(paths), std::move(pictures)};
}

// The runs of a study and their analysis, as far as the command asks.
struct Job {
  cell::sens::SensCommandLine cl;
  std::string commandLine;
  unsigned threads = 1;
  fs::path dir;
  std::string database;
};

// The name, without extension, of the files of these indices: "indices",
// unless DIR/indices.csv holds other indices (of other quantities, say,
// from an analysis before): then "indices-" and the quantities' names, so
// that the earlier files are kept beside the new ones.
std::string IndicesStem(const fs::path& dir, const std::string& csv, const std::vector<cell::sens::OutputSpec>& outputs) {
  std::ifstream in(dir / "indices.csv", std::ios::binary);
  if (!in) return "indices";
  const std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (existing == csv) return "indices";
  std::string stem = "indices";
  for (const cell::sens::OutputSpec& output : outputs) stem += "-" + output.name;
  return stem;
}

// The indices of every output of the command from a complete database,
// written to DIR and standard output. A stop request (SIGINT, SIGTERM)
// ends the analysis within a bootstrap replicate or a picture, before
// anything is written.
int AnalyzeStore(const Job& job, const cell::sweep::SweepStore& store, const cell::sens::Study& study) {
  const std::atomic<bool>* stop = cell::app::StopRequested();
  const auto checkStop = [stop] {
    if (stop->load()) throw cell::sens::AnalysisStopped();
  };
  try {
    std::vector<std::optional<cell::sens::TimeSpan>> times;
    const std::vector<std::vector<std::optional<double>>> values =
        cell::sens::ReadStudyOutputs(store, study, job.cl.outputs, &times);
    std::vector<cell::sens::OutputResult> results;
    for (std::size_t o = 0; o < job.cl.outputs.size(); ++o) {
      cell::PhaseReached("analysis", o);
      results.push_back(
          {job.cl.outputs[o], cell::sens::Analyze(study, values[o], job.threads, job.cl.replicates, stop), times[o]});
    }
    checkStop();
    const std::string csv = cell::sens::IndicesCsv(study, results);
    const std::string stem = IndicesStem(job.dir, csv, job.cl.outputs);
    const Pictures pictures = DrawPictures(job.dir, stem, study, results, job.cl.replicates, checkStop);
    checkStop();
    std::vector<cell::FileContent> contents = {{(job.dir / (stem + ".csv")).string(), csv}};
    for (std::size_t i = 0; i < pictures.paths.size(); ++i) contents.push_back({pictures.paths[i], pictures.bytes[i]});
    if (const auto error = cell::ReplaceFiles(contents, "cellsens")) throw cell::plot::PlotError(*error);
    if (stem != "indices") {
      std::fprintf(stderr,
                   "cellsens: %s holds other indices and is kept; these are in %s.csv, .png, .svg and .pdf beside it\n",
                   (job.dir / "indices.csv").string().c_str(), (job.dir / stem).string().c_str());
    }
    std::fputs(cell::sens::IndicesTable(study, results, job.cl.replicates).c_str(), stdout);
    std::fflush(stdout);
    for (const std::string& w : cell::sens::DropWarnings(study, results)) {
      std::fprintf(stderr, "cellsens: warning: %s\n", w.c_str());
    }
  } catch (const cell::sens::AnalysisStopped&) {
    std::fprintf(stderr,
                 "cellsens: stopped by %s during the analysis; the runs are all stored in %s;\n"
                 "cellsens: 'cellsens analyze %s' analyses them\n",
                 cell::app::StopSignalName(), job.database.c_str(), cell::app::ShellQuoted(job.dir.string()).c_str());
    return cell::app::StopStatus();
  }
  return 0;
}

// The name of the stored bootstrap count in the database's settings.
constexpr const char* kBootstrapSetting = "bootstrap";

// The analysis settings of the run that made the database, unless the
// command line gives its own: a resumed or re-analysed study gets the
// indices of the first run.
void TakeStoredAnalysisSettings(Job& job, const cell::sweep::SweepStore& store) {
  if (job.cl.replicatesGiven) return;
  const std::optional<std::string> stored = store.Setting(kBootstrapSetting);
  if (!stored) return;
  const std::optional<std::uint64_t> value = cell::ParseWholeNumber(*stored);
  if (!value || *value < 1 || *value > 100000) {
    throw cell::sweep::BadDatabase(store.path() + ": table settings, setting bootstrap holds " + cell::QuotedToken(*stored) +
                                   ", not a bootstrap count (1 to 100000)");
  }
  job.cl.replicates = static_cast<unsigned>(*value);
}

// The first output of the steady state, for the messages.
std::string SteadyOutputName(const Job& job) {
  for (const cell::sens::OutputSpec& output : job.cl.outputs) {
    if (output.kind == cell::sens::OutputSpec::Kind::kSteady) return output.name;
  }
  return "steady_sodium";
}

// What NAME@X means in the outputs of a study with or without a protocol.
void ResolveOutputTimes(Job& job, bool protocol) {
  try {
    cell::sens::UseProtocolTimes(job.cl.outputs, protocol);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--quantity ") + e.what());
  }
}

// The study of an existing database and how many of its runs it holds.
cell::sens::Study StoredStudy(const cell::sweep::SweepStore& store, const std::string& database) {
  const std::optional<cell::sens::Study> study = cell::sens::StudyOf(store.Identity().design);
  if (!study) throw UsageError(database + " holds no cellsens study (it was written by another program)");
  return *study;
}

// Refuses to analyse a database that lacks runs.
void CheckComplete(const cell::sweep::SweepStore& store, const cell::sens::Study& study, const std::string& database,
                   const fs::path& dir) {
  const std::uint64_t stored = store.StoredPointCount(), total = cell::sens::RunCount(study);
  if (stored == total) return;
  const cell::sweep::Shard shard = store.Identity().shard;
  throw UsageError(database + " holds " + std::to_string(stored) + " of the study's " + std::to_string(total) +
                   " runs: " +
                   (shard.count > 1 ? "it is shard " + std::to_string(shard.index) + "/" + std::to_string(shard.count) +
                                          "; merge the shards with 'cellsweep merge OUT DIR...' and analyse OUT"
                                    : "'cellsens --resume -o " + cell::app::ShellQuoted(dir.string()) + "' runs the rest"));
}

int RunAnalyze(Job& job) {
  std::optional<cell::sweep::SweepStore> store;
  cell::sens::Study study;
  const cell::sweep::JobStatus opened = cell::sweep::Guarded(kWords, [&] {
    std::error_code error;
    if (!fs::exists(job.database, error)) throw UsageError(job.database + " does not exist: there is nothing to analyse");
    if (cell::sweep::HoldsNothingYet(job.database)) throw UsageError(cell::sweep::NothingYetMessage(job.database, kWords));
    try {
      store.emplace(cell::sweep::SweepStore::OpenReadOnly(job.database));
    } catch (const cell::sweep::BadDatabase&) {
      throw;
    } catch (const cell::sweep::StoreError& e) {
      throw UsageError(e.what());
    }
    study = StoredStudy(*store, job.database);
    ResolveOutputTimes(job, store->Identity().protocol.has_value());
    CheckComplete(*store, study, job.database, job.dir);
    TakeStoredAnalysisSettings(job, *store);
    if (cell::sens::NeedsSteadyStates(job.cl.outputs) && !store->HoldsSteadyStates()) {
      throw UsageError(SteadyOutputName(job) + ": the runs of " + job.database +
                       " have no steady states (the study ran without a steady_ output); run a new study with it");
    }
  });
  if (const int exit = Say(opened)) return exit;
  cell::app::InstallStopSignalHandlers();
  int analysed = 0;
  if (const int exit = Say(cell::sweep::Guarded(kWords, [&] { analysed = AnalyzeStore(job, *store, study); }))) return exit;
  return analysed;
}

// The study of the command line on the base file's values.
cell::sens::Study GivenStudy(const cell::sens::SensCommandLine& cl, const cell::sweep::ParameterSet& base) {
  cell::sens::Study study;
  std::vector<std::string> notes;
  study.factors = cell::sens::ResolveRanges(cl.ranges, base.values, notes);
  for (const std::string& note : notes) std::fprintf(stderr, "cellsens: note: %s\n", note.c_str());
  for (const cell::sens::FactorRange& f : study.factors) {
    if (!cell::sweep::RealToken(f.from) || !cell::sweep::RealToken(f.to)) {
      throw UsageError("--range " + f.name +
                       ": the ends must be writable as parameter-file numbers (magnitudes from 1E-105 to 1E122)");
    }
  }
  cell::sens::ParseMethod(*cl.method, study);
  study.seed = cl.seed.value_or(0);
  const std::uint64_t perGroup = study.method == cell::sens::Method::kSobol ? study.factors.size() + 2
                                                                            : study.factors.size() + 1;
  if (study.size > cell::sens::kMaxRuns / perGroup) {
    throw UsageError("--design " + *cl.method + " with " + std::to_string(study.factors.size()) +
                     " parameters needs more than " + std::to_string(cell::sens::kMaxRuns) + " runs");
  }
  return study;
}

// A new study, or the rest of a stored one: runs, then the analysis (not
// for a shard).
int RunStudy(Job& job) {
  const cell::sens::SensCommandLine& cl = job.cl;
  cell::sweep::JobRequest request;
  request.dir = job.dir;
  request.resume = cl.resume;
  request.slurmShard = cl.slurmShard;
  if (cl.shardGiven) request.shard = cell::sweep::Shard{cl.shardIndex, cl.shardCount};
  request.commandLine = job.commandLine;
  request.programVersion = CELLBALANCE_VERSION;
  // Without the design, a resume takes the study, its base file and its
  // shard from the database.
  if (!cl.resume || cl.designGiven) {
    request.given = cell::sweep::GivenSweep{cl.base, [&](const cell::sweep::ParameterSet& base) {
                                              return std::make_unique<cell::sens::StudyPointSource>(GivenStudy(cl, base));
                                            },
                                            cl.protocol};
  }
  request.storedDesign = [](const cell::sweep::DesignIdentity& stored, const std::string& database) {
    const std::optional<cell::sens::Study> study = cell::sens::StudyOf(stored);
    if (!study) throw UsageError(database + " holds no cellsens study; resume it with the program that wrote it");
    return std::make_unique<cell::sens::StudyPointSource>(*study);
  };
  request.settings = {{kBootstrapSetting, std::to_string(cl.replicates)}};
  cell::sweep::SweepJob sweep(kWords, std::move(request));
  if (const int exit = Say(sweep.Open())) return exit;
  job.dir = sweep.dir();
  job.database = sweep.database();
  const cell::sens::Study& study = static_cast<const cell::sens::StudyPointSource&>(sweep.source()).study();
  bool steady = false;
  const cell::sweep::JobStatus settings = cell::sweep::Guarded(kWords, [&] {
    if (cl.resume && !cl.designGiven) ResolveOutputTimes(job, sweep.protocol().has_value());
    if (sweep.resumed()) TakeStoredAnalysisSettings(job, sweep.store());
    // A study of a steady output finds every run's steady state.
    steady = cell::sweep::FindsSteadyStates(sweep.store(), cell::sens::NeedsSteadyStates(job.cl.outputs),
                                            SteadyOutputName(job), kWords);
  });
  if (const int exit = Say(settings)) return exit;

  cell::app::InstallStopSignalHandlers();
  cell::app::ProgressLine progress("cellsens", "runs", ::isatty(STDERR_FILENO) == 1);
  cell::sweep::RunOptions options;
  options.threads = job.threads;
  options.stop = cell::app::StopRequested();
  options.steady = steady;
  options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); };
  const cell::sweep::JobStatus run = sweep.Run(options);
  progress.End();
  if (const int exit = Say(run)) return exit;
  if (sweep.stopped()) {
    std::fputs(sweep.StopText(cell::app::StopSignalName()).c_str(), stderr);
    return cell::app::StopStatus();
  }
  if (const int exit = Say(sweep.Finish())) return exit;
  const cell::sweep::Shard shard = sweep.shard();
  if (shard.count > 1) {
    std::fprintf(stderr,
                 "cellsens: shard %llu/%llu: %llu runs stored in %s; merge the shards with "
                 "'cellsweep merge OUT DIR...', then 'cellsens analyze OUT'\n",
                 static_cast<unsigned long long>(shard.index), static_cast<unsigned long long>(shard.count),
                 static_cast<unsigned long long>(sweep.report().alreadyStored + sweep.report().ran), job.database.c_str());
    return 0;
  }
  int analysed = 0;
  if (const int exit = Say(cell::sweep::Guarded(kWords, [&] { analysed = AnalyzeStore(job, sweep.store(), study); }))) {
    return exit;
  }
  return analysed;
}

int Run(int argc, char* argv[]) {
  Job job;
  try {
    job.cl = cell::sens::ParseSensCommandLine(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellsens: %s (try 'cellsens --help')\n", e.what());
    return kUsageStatus;
  }
  if (cell::PrintHelpOrVersion(job.cl.help, job.cl.version, "cellsens", cell::sens::SensUsageText(), CELLBALANCE_VERSION)) {
    return 0;
  }
  job.commandLine = cell::app::CommandLineText("cellsens", argc, argv);
  job.threads = job.cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
  job.dir = *job.cl.dir;
  job.database = (job.dir / kDatabaseName).string();
  return job.cl.analyze ? RunAnalyze(job) : RunStudy(job);
}

}  // namespace

int main(int argc, char* argv[]) { return cell::app::RunMain("cellsens", Run, argc, argv); }
