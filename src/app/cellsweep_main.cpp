// cellsweep: runs the simulator over a design of parameter values,
// in-process on all cores, into one SQLite database per sweep; merges the
// databases of shards; writes the text files of one stored point again.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "app/long_run.h"
#include "base/bounded_read.h"
#include "base/command_line.h"
#include "base/file_replace.h"
#include "sweep/command_line.h"
#include "sweep/design.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"
#include "sweep/merge.h"
#include "sweep/show.h"
#include "sweep/store.h"
#include "sweep/summary.h"
#include "sweep/sweep_job.h"
#include "base/usage_error.h"

namespace {

namespace fs = std::filesystem;
namespace sw = cell::sweep;
using cell::UsageError;

// Bad input of any kind exits with 2, through ReportUsage or Refuse. Status 1 is for failures
// while working, and also for a merge that succeeds but lacks points.
constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 1;
constexpr const char* kVersion = CELLBALANCE_VERSION;
// DatabaseOf adds this name when it is given a directory, so show and merge accept either the
// directory of a sweep or the database itself.
constexpr const char* kDatabaseName = "sweep.db";
constexpr const char* kSummaryName = "summary.csv";
const sw::JobWords kWords{"cellsweep", "points", "sweep", ""};

// Turns the parsed options into a design's input. The points file is read here in full, within the
// size and line limits, so the design gets its bytes and needs the name only as a label. A file
// that cannot be read is a usage error.
sw::DesignOptions OptionsOf(const sw::CommandLine& cl) {
  sw::DesignOptions options;
  options.varies = cl.varies;
  options.sample = cl.sample;
  options.ranges = cl.ranges;
  options.seed = cl.seed;
  if (cl.points) {
    std::string why;
    const cell::ReadBounds bounds{sw::kMaxPointsFileBytes, sw::kMaxPointsFileLineBytes, 0, true};
    std::optional<std::string> bytes = cell::ReadBounded(*cl.points, bounds, why);
    if (!bytes) throw UsageError("cannot read the points file " + *cl.points + ": " + why);
    options.pointsFile = std::move(*bytes);
    options.pointsFileName = *cl.points;
  }
  return options;
}

// Whether a resume writes the files of the points it runs: as the sweep
// was started (the stored setting), unless told otherwise. A database that
// stores no setting (made by an older cellsweep) beside a DIR/files was
// started with --files: the resume must be told.
bool ResumeWritesFiles(const sw::CommandLine& cl, const sw::SweepStore& store, const fs::path& dir) {
  // The order sets the precedence: an option on the command line wins over the stored setting, and
  // the directory is looked at only when both are silent. An empty optional compares unequal to
  // "yes" and to "no", so an unset value passes both tests and also the one for a bad value.
  if (cl.files) return true;
  if (cl.noFiles) return false;
  const std::optional<std::string> stored = store.Setting("files");
  if (stored == "yes") return true;
  if (stored == "no") return false;
  if (stored) throw sw::BadDatabase(store.path() + ": table settings, setting files holds neither yes nor no");
  std::error_code error;
  if (fs::exists(dir / "files", error)) {
    throw UsageError((dir / "files").string() + " exists but " + store.path() +
                     " does not say whether the sweep writes files: give --files to write those of the points "
                     "still to run, or --no-files to write none");
  }
  return false;
}

int ReportUsage(const std::string& message) {
  std::fprintf(stderr, "cellsweep: %s (try 'cellsweep --help')\n", message.c_str());
  return kUsageStatus;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "cellsweep: %s\n", message.c_str());
  return kOutputStatus;
}

// A database that is not one a sweep writes: bad input, without the hint
// about the options.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "cellsweep: %s\n", message.c_str());
  return kUsageStatus;
}

// Prints what a step of the job says; returns its exit status (0: go on).
int Say(const sw::JobStatus& status) {
  // The text goes out whatever the status, so a step that succeeds can still leave a message.
  std::fputs(status.text.c_str(), stderr);
  return status.status;
}

// A sweep, new or resumed.
int RunSweepCommand(const sw::CommandLine& cl, const std::string& commandLine) {
  // These combinations are refused before the job exists, so they leave no trace in the output
  // directory. A resumed protocol run can still ask for files through its stored setting, which is
  // why that case is tested again once the store is open.
  if (cl.noFiles && !cl.resume) return ReportUsage("--no-files is for --resume: a new sweep writes files only with --files");
  if (cl.steady && !sw::SteadyStatesBuilt()) {
    return ReportUsage("--steady needs the steady-state solver, which this cellsweep was built without (libceres-dev)");
  }
  if (cl.files && cl.protocol) {
    return ReportUsage("--files writes resp.txt, which a protocol run has not; 'cellsweep show' writes a point's course.csv");
  }
  sw::JobRequest request;
  request.dir = *cl.outputDir;
  request.resume = cl.resume;
  request.slurmShard = cl.slurmShard;
  request.shard = cl.shard;
  request.commandLine = commandLine;
  request.programVersion = kVersion;
  // --resume with the sweep's options starts the sweep when nothing is
  // stored yet, so one command both starts a shard and completes it.
  if (!cl.resume || cl.GivesDesign()) {
    // The design is built inside a callback, not here, so its errors and warnings arise only if
    // the job asks for it. The lambda holds cl by reference, which is sound because cl outlives
    // the job.
    request.given = sw::GivenSweep{cl.base.value_or("datap.txt"),
                                   [&](const sw::ParameterSet&) {
                                     auto design = std::make_unique<sw::Design>(OptionsOf(cl));
                                     for (const std::string& warning : design->grid().warnings) {
                                       std::fprintf(stderr, "cellsweep: warning: %s\n", warning.c_str());
                                     }
                                     return design;
                                   },
                                   cl.protocol};
  }
  // Rebuilds the design from what a database stores. DesignOptionsOf gives nothing for an identity
  // it cannot turn into options, and guessing a design there would compute the wrong points.
  request.storedDesign = [](const sw::DesignIdentity& stored, const std::string& database) {
    const std::optional<sw::DesignOptions> options = sw::DesignOptionsOf(stored);
    if (!options) throw UsageError(database + " was written by another program's design; resume it with that program");
    return std::make_unique<sw::Design>(*options);
  };
  request.settings = {{"files", cl.files ? "yes" : "no"}, {sw::kSteadySetting, cl.steady ? "yes" : "no"}};
  sw::SweepJob job(kWords, std::move(request));
  // Open comes first, as the calls below use the job's store and directory. Any nonzero status
  // ends the command at once.
  if (const int exit = Say(job.Open())) return exit;
  bool steady = false;
  // The work is wrapped in Guarded because it can throw: an exception comes back as a status that
  // Say prints and returns, like any other step of the job.
  if (const int exit = Say(sw::Guarded(kWords, [&] { steady = sw::FindsSteadyStates(job.store(), cl.steady, "--steady", kWords); }))) {
    return exit;
  }
  // For a new sweep the option decides alone. A resume replaces this value below.
  bool writeFiles = cl.files;
  if (job.resumed()) {
    const sw::JobStatus files = sw::Guarded(kWords, [&] {
      writeFiles = ResumeWritesFiles(cl, job.store(), job.dir());
      if (writeFiles && job.protocol()) throw UsageError("--files writes resp.txt, which a protocol run has not");
      // Stores the answer when the database had none, so that a later resume finds it and need not
      // be told again.
      if (!job.store().Setting("files")) job.store().SetSetting("files", writeFiles ? "yes" : "no");
    });
    if (const int exit = Say(files)) return exit;
  }

  cell::app::InstallStopSignalHandlers();
  cell::app::ProgressLine progress("cellsweep", "points", ::isatty(STDERR_FILENO) == 1);
  sw::RunOptions options;
  // hardware_concurrency may return 0 when the count is unknown; max makes that one thread.
  options.threads = cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
  // The run gets the stop flag that the signal handlers set, so a signal ends it through the job
  // and not by killing the process midway.
  options.stop = cell::app::StopRequested();
  if (writeFiles) options.filesDir = job.dir() / "files";
  options.steady = steady;
  options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); };
  const sw::JobStatus run = job.Run(options, std::string(kSummaryName));
  // Ends the progress line before any message goes to the same stream.
  progress.End();
  if (const int exit = Say(run)) return exit;
  // A stopped run is not an error of the job, so it is told apart here, after the status. It
  // leaves without Finish and exits with the status that belongs to the stop.
  if (job.stopped()) {
    std::fputs(job.StopText(cell::app::StopSignalName()).c_str(), stderr);
    return cell::app::StopStatus();
  }
  return Say(job.Finish());
}

// A directory named shard0 becomes shard0/sweep.db; anything else, including a path that does not
// exist, is returned as given and left to the caller to check.
fs::path DatabaseOf(const std::string& given) {
  std::error_code error;
  return fs::is_directory(given, error) ? fs::path(given) / kDatabaseName : fs::path(given);
}

std::string ShardText(const sw::Shard& shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }

int RunMerge(const sw::CommandLine& cl, const std::string& commandLine) {
  const fs::path dir = *cl.outputDir;
  // Declared outside the try block so that the lock is held until the function returns, through
  // the merge and the summary.
  sw::DirectoryLock lock;
  std::vector<fs::path> inputs;
  std::vector<sw::SweepIdentity> identities;
  std::optional<sw::SweepStore> out;
  try {
    // Every database is checked whole, several at once; what they say is
    // taken in the order given.
    std::vector<fs::path> given;
    std::vector<std::string> toCheck;
    for (const std::string& name : cl.inputs) {
      given.push_back(DatabaseOf(name));
      std::error_code error;
      bool again = false;
      // equivalent compares the files themselves, so two spellings of one path count as the same.
      // A repeated or absent database gets an empty name instead of being dropped, which keeps
      // checked[k] in step with given[k]. For a, b, a the third entry is empty, and the loop below
      // reports the repeat.
      for (std::size_t i = 0; i + 1 < given.size() && !again; ++i) again = fs::equivalent(given[i], given.back(), error);
      toCheck.push_back(again || !fs::exists(given.back(), error) ? std::string() : given.back().string());
    }
    const std::vector<sw::CheckedDatabase> checked = sw::CheckDatabases(toCheck, std::thread::hardware_concurrency());
    // Faults are raised in the order of the command line, whichever check ended first. Each input
    // must exist, have passed its check and be new before its identity is used.
    for (std::size_t k = 0; k < given.size(); ++k) {
      const fs::path& path = given[k];
      std::error_code error;
      if (!fs::exists(path, error)) throw UsageError(path.string() + " does not exist");
      try {
        if (checked[k].error) std::rethrow_exception(checked[k].error);
      } catch (const sw::BadDatabase& e) {
        // Returns directly to leave out the hint about options; a StoreError is rethrown as a
        // usage error and does get it.
        return Refuse(e.what());
      } catch (const sw::StoreError& e) {
        throw UsageError(e.what());
      }
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (fs::equivalent(inputs[i], path, error)) throw UsageError(path.string() + " is given twice");
      }
      identities.push_back(*checked[k].identity);
      inputs.push_back(path);
      // Comparing with the first input is enough to make them all agree. The first one is compared
      // with itself.
      const std::vector<std::string> differences = sw::Differences(identities.front(), identities.back(), false);
      if (!differences.empty()) {
        throw UsageError(path.string() + " is not a shard of the sweep of " + inputs.front().string() + ": " +
                         differences.front());
      }
    }
    // Taken only after every input has been accepted, so a refused merge does not touch the output
    // directory.
    sw::LockNewOutputDir(dir, lock);
  } catch (const UsageError& e) {
    return ReportUsage(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  const std::string database = (dir / kDatabaseName).string();
  std::uint64_t total = identities.front().design.pointCount;
  try {
    sw::SweepIdentity whole = identities.front();
    // The merged database stands for the whole sweep, so the shard of the first input is reset.
    whole.shard = {};
    std::vector<std::string> files;
    for (const fs::path& input : inputs) files.push_back(input.string());
    out.emplace(sw::SweepStore::Merge(database, whole, files, commandLine));
    // Which points (the first ten), and which whole shards, are missing.
    const std::uint64_t missingCount = total - out->StoredPointCount();
    std::vector<std::uint64_t> missing;
    std::uint64_t expected = 0;
    // expected is the lowest point not yet accounted for, and gapTo lists everything from there up
    // to end, stopping at ten. This relies on points arriving in ascending order. With 6 points
    // and 0, 1 and 4 stored, reaching 4 adds 2 and 3, and the last call adds 5.
    auto gapTo = [&](std::uint64_t end) {
      for (; expected < end && missing.size() < 10; ++expected) missing.push_back(expected);
    };
    if (missingCount > 0) {
      out->ForEachStoredPoint([&](std::uint64_t point) {
        gapTo(point);
        expected = point + 1;
        // Returning false ends the walk once ten are listed, so a large database is not read to
        // its end for nothing.
        return missing.size() < 10;
      });
      gapTo(total);
    }
    // Nothing has written to the merged database since it was made.
    sw::ExportSummary(*out, dir / kSummaryName, std::max(1u, std::thread::hardware_concurrency()));
    out->EndRun(missingCount == 0 ? "finished" : "incomplete");
    if (missingCount > 0) {
      const std::uint64_t count = identities.front().shard.count;
      std::string shards;
      // Shards are named only if the sweep was split. With inputs 0/4, 1/4 and 3/4 the text is
      // 2/4. It stays empty when every shard was given but one had not run all its points; the
      // list of points then tells what is lacking.
      for (std::uint64_t i = 0; i < count && count > 1; ++i) {
        bool present = false;
        for (const sw::SweepIdentity& id : identities) present = present || (id.shard.count == count && id.shard.index == i);
        if (!present) shards += (shards.empty() ? "" : ", ") + ShardText({i, count});
      }
      std::string list;
      for (std::uint64_t p : missing) list += (list.empty() ? "" : ", ") + std::to_string(p);
      if (missingCount > missing.size()) list += ", ...";
      std::fprintf(stderr, "cellsweep: %s lacks %llu of %llu points (%s)%s%s;\n", database.c_str(),
                   static_cast<unsigned long long>(missingCount), static_cast<unsigned long long>(total), list.c_str(),
                   shards.empty() ? "" : ": missing shards ", shards.c_str());
      std::fprintf(stderr, "cellsweep: 'cellsweep --resume -o %s' runs them\n", cell::app::ShellQuoted(dir.string()).c_str());
      // The merged database and summary stay in place; the status only tells a script that points
      // are still to run.
      return kOutputStatus;
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

int RunShow(const sw::CommandLine& cl) {
  const fs::path database = DatabaseOf(cl.inputs.front());
  // Filled in the first half, where the database is read, and written out in the second. The store
  // is closed in between, as it lives only in the first try block.
  sw::ShownPoint shown;
  try {
    std::error_code error;
    if (!fs::exists(database, error)) throw UsageError(database.string() + " does not exist");
    std::optional<sw::SweepStore> store;
    try {
      store.emplace(sw::SweepStore::OpenReadOnly(database.string()));
    } catch (const sw::BadDatabase&) {
      // Rethrown so that it passes by the StoreError handler and reaches Refuse below, which gives
      // no hint about options.
      throw;
    } catch (const sw::StoreError& e) {
      throw UsageError(e.what());
    }
    // Asked first so that a wrong point number is reported as a usage error.
    if (!store->ReadPoint(cl.point)) {
      throw UsageError("point " + std::to_string(cl.point) + " is not in " + database.string() + ", which holds " +
                       std::to_string(store->StoredPointCount()) + " points numbered from 0");
    }
    shown = sw::ShowPoint(*store, cl.point);
  } catch (const UsageError& e) {
    return ReportUsage(e.what());
  } catch (const sw::BadDatabase& e) {
    return Refuse(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  try {
    if (cl.show == sw::ShowWhat::kBothFiles) {
      const fs::path target = cl.outputDir.value_or(".");
      // As every writer of the programs: no file that exists is replaced
      // unless asked for.
      std::error_code error;
      std::string existing;
      // The second file is named after the kind of run, but its text is in shown.resp either way.
      const char* const second = shown.course ? "course.csv" : "resp.txt";
      for (const char* name : {"datap.txt", second}) {
        if (fs::exists(target / name, error)) existing += std::string(existing.empty() ? "" : " and ") + (target / name).string();
      }
      if (!existing.empty() && !cl.force) {
        return ReportUsage(existing + " exists; choose another place with -o DIR, or replace it with --force");
      }
      if (const auto failure = cell::ReplaceFiles(
              {{(target / "datap.txt").string(), shown.datap}, {(target / second).string(), shown.resp}}, "cellsweep")) {
        throw std::runtime_error(*failure);
      }
    } else {
      const std::string& bytes = cl.show == sw::ShowWhat::kDatapToOutput ? shown.datap : shown.resp;
      // The flush matters: fwrite may only fill the buffer, and a full disk or closed pipe would
      // otherwise go unnoticed until exit.
      if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0) {
        return Fail("cannot write to standard output: " + std::string(std::strerror(errno)));
      }
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

int Run(int argc, char* argv[]) {
  sw::CommandLine cl;
  try {
    cl = sw::ParseCommandLine(argc, argv);
  } catch (const UsageError& e) {
    return ReportUsage(e.what());
  }
  // Comes before any command runs, so asking for help opens no database.
  if (cell::PrintHelpOrVersion(cl.help, cl.version, "cellsweep", sw::UsageText(), kVersion)) return 0;
  // The command line as text is handed to the sweep and the merge, which pass it on with their
  // results; show has no use for it.
  const std::string commandLine = cell::app::CommandLineText("cellsweep", argc, argv);
  switch (cl.command) {
    case sw::Command::kMerge: return RunMerge(cl, commandLine);
    case sw::Command::kShow: return RunShow(cl);
    case sw::Command::kSweep: break;
  }
  return RunSweepCommand(cl, commandLine);
}

}  // namespace

int main(int argc, char* argv[]) { return cell::app::RunMain("cellsweep", Run, argc, argv); }
