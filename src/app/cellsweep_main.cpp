// cellsweep: runs the simulator over a design of parameter values,
// in-process on all cores, into one SQLite database per sweep; merges the
// databases of shards; writes the text files of one stored point again.
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "app/long_run.h"
#include "base/bounded_read.h"
#include "base/faults.h"
#include "sweep/command_line.h"
#include "sweep/design.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"
#include "protocol/protocol.h"
#include "sweep/show.h"
#include "sweep/slurm_array.h"
#include "sweep/store.h"
#include "sweep/summary.h"
#include "sweep/store_sink.h"
#include "sweep/sweep_runner.h"
#include "sweep/usage_error.h"

namespace {

namespace fs = std::filesystem;
namespace sw = cell::sweep;
using sw::UsageError;

constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 1;
constexpr const char* kVersion = CELLBALANCE_VERSION;
constexpr const char* kDatabaseName = "sweep.db";
constexpr const char* kSummaryName = "summary.csv";
// What one point takes in the database, time course and fluxes included
// (measured on the README example: about 2.3 kB), with room to spare.
constexpr double kBytesPerPoint = 3000.0;

// The bytes of a file, or throws UsageError with the system's reason.
std::string ReadBytes(const std::string& path, const std::string& what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError("cannot read " + what + " " + sw::FileError(path, errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw UsageError("cannot read " + what + " " + sw::FileError(path, errno));
  return bytes.str();
}

// A base file read as the simulator reads it; its fault code becomes the
// exit status.
struct BaseFault {
  int code;
  std::string message;
};

sw::ParameterSet ReadBase(const std::string& path, std::string& bytes) {
  int fault = 0;
  std::string message;
  std::optional<sw::ParameterSet> base = sw::ReadParameterFileAt(path, fault, message);
  if (!base) throw BaseFault{fault, message};
  bytes = ReadBytes(path, "the base file");
  for (std::size_t i = 0; i < sw::kHpIndex; ++i) {
    if (!sw::RealToken(base->values[i])) {
      throw UsageError("base value of " + std::string(cell::kParameters[i].name) +
                       " cannot be written as a parameter-file number of at most 64 characters");
    }
  }
  return *base;
}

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

// DIR is a directory, or it does not exist yet.
void CheckNotAFile(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    throw UsageError("output " + dir.string() + " exists and is not a directory");
  }
}

// DIR may be new or an empty directory; anything else is a usage error.
void CheckNewOutputDir(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (!fs::exists(status)) return;
  if (!fs::is_directory(status)) throw UsageError("output " + dir.string() + " exists and is not a directory");
  if (!sw::HoldsNoSweep(dir, kDatabaseName)) throw UsageError("output directory " + dir.string() + " is not empty");
}

// Creates DIR if needed and locks it; a usage error when another sweep
// holds it.
void LockOutputDir(const fs::path& dir, sw::DirectoryLock& lock) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot create " + sw::FileError(dir, error.value()));
  if (!lock.TryLock(dir)) throw UsageError(sw::BusyMessage(dir));
}

// Whether a resume writes the files of the points it runs: as the sweep
// was started (the stored setting), unless told otherwise. A database that
// stores no setting (made by an older cellsweep) beside a DIR/files was
// started with --files: the resume must be told.
bool ResumeWritesFiles(const sw::CommandLine& cl, const sw::SweepStore& store, const fs::path& dir) {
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

// Refuses a sweep whose database will not fit, warns when it may not.
void CheckFreeSpace(const fs::path& dir, std::uint64_t points) {
  // The file system DIR is on, or will be made on.
  fs::path existing = fs::absolute(dir);
  std::error_code error;
  while (!fs::exists(existing, error) && existing.has_parent_path() && existing != existing.parent_path()) {
    existing = existing.parent_path();
  }
  struct statvfs fs {};
  if (::statvfs(existing.c_str(), &fs) != 0) return;
  const double free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
  const double needed = static_cast<double>(points) * kBytesPerPoint;
  auto size = [](double bytes) {
    char text[32];
    if (bytes >= 1e9) {
      std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    } else {
      std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    }
    return std::string(text);
  };
  if (needed > free) {
    throw UsageError("the database of " + std::to_string(points) + " points needs about " + size(needed) + ", and " +
                     dir.string() + " has " + size(free) + " free");
  }
  if (needed > 0.5 * free) {
    std::fprintf(stderr, "cellsweep: warning: the database will need about %s of the %s free in %s\n", size(needed).c_str(),
                 size(free).c_str(), dir.c_str());
  }
}

// The --protocol file, checked for a sweep on `base` (CheckProtocolForSweep).
cell::protocol::Protocol ReadSweepProtocol(const std::string& path, const sw::ParameterSet& base, bool files) {
  if (files) throw UsageError("--files writes resp.txt, which a protocol run has not; 'cellsweep show' writes a point's course.csv");
  try {
    cell::protocol::Protocol protocol = cell::protocol::ReadProtocolFile(path);
    sw::CheckProtocolForSweep(protocol, base, path);
    return protocol;
  } catch (const cell::protocol::ProtocolError& e) {
    throw UsageError(e.what());
  }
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

// A sweep, new or resumed.
int RunSweepCommand(sw::CommandLine cl, const std::string& commandLine) {
  fs::path dir = *cl.outputDir;
  sw::DirectoryLock lock;
  std::optional<sw::Design> design;
  sw::ParameterSet base;
  std::optional<sw::SweepStore> store;
  std::optional<cell::protocol::Protocol> protocol;
  std::string database;
  sw::Shard shard;
  bool writeFiles = false;
  try {
    try {
      if (cl.slurmShard) {
        // The array's tasks share DIR; each writes its own shard directory in it.
        cl.shard = sw::SlurmArrayShard([](const char* name) { return std::getenv(name); });
        dir /= sw::ShardDirName(*cl.shard);
      }
      shard = cl.shard.value_or(sw::Shard{});
      database = (dir / kDatabaseName).string();
      // --resume with the sweep's options starts the sweep when nothing is
      // stored yet, so one command both starts a shard and completes it.
      std::error_code error;
      if (cl.resume && (fs::exists(database, error) || !cl.GivesDesign())) {
        if (!fs::exists(database, error)) throw UsageError(database + " does not exist: there is no sweep to resume");
        std::optional<sw::Design> given;
        std::string givenBase;
        sw::ParameterSet givenSet;
        if (cl.GivesDesign()) {
          givenSet = ReadBase(cl.base.value_or("datap.txt"), givenBase);
          given.emplace(OptionsOf(cl));
          if (cl.protocol) protocol = ReadSweepProtocol(*cl.protocol, givenSet, cl.files);
        }
        LockOutputDir(dir, lock);
        sw::SweepIdentity stored;
        try {
          stored = sw::SweepStore::OpenReadOnly(database).Identity();
        } catch (const sw::BadDatabase&) {
          throw;
        } catch (const sw::StoreError& e) {
          throw UsageError(std::string("cannot resume: ") + e.what());
        }
        if (given) {
          sw::SweepIdentity id{kVersion, givenBase, given->Identity(), cl.shard.value_or(stored.shard)};
          if (protocol) id.protocol = protocol->text;
          const std::vector<std::string> differences = sw::Differences(stored, id, true);
          if (!differences.empty()) {
            std::string text;
            for (const std::string& d : differences) text += (text.empty() ? "" : "; ") + d;
            throw UsageError("cannot resume " + database + ": " + text);
          }
          design = std::move(given);
          base = givenSet;
        } else {
          sw::SweepIdentity id = stored;
          id.programVersion = kVersion;
          id.shard = cl.shard.value_or(stored.shard);
          const std::vector<std::string> differences = sw::Differences(stored, id, true);
          if (!differences.empty()) throw UsageError("cannot resume " + database + ": " + differences.front());
          const std::optional<sw::DesignOptions> options = sw::DesignOptionsOf(stored.design);
          if (!options) throw UsageError(database + " was written by another program's design; resume it with that program");
          design.emplace(*options);
          int fault = 0;
          std::optional<sw::ParameterSet> storedBase = sw::ReadParameterBytes(stored.baseFile, fault);
          if (!storedBase) throw UsageError(database + ": the stored base file cannot be read");
          base = *storedBase;
          if (stored.protocol) {
            if (cl.files) throw UsageError("--files writes resp.txt, which a protocol run has not");
            try {
              protocol = cell::protocol::ParseProtocol(*stored.protocol, database + " (its protocol)");
            } catch (const cell::protocol::ProtocolError& e) {
              throw UsageError(e.what());
            }
          }
        }
        shard = stored.shard;
        sw::RemoveKilledTemporaries(dir);
        store.emplace(sw::SweepStore::OpenForResume(database, commandLine));
        writeFiles = ResumeWritesFiles(cl, *store, dir);
        if (!store->Setting("files")) store->SetSetting("files", writeFiles ? "yes" : "no");
      } else {
        if (cl.noFiles) throw UsageError("--no-files is for --resume: a new sweep writes files only with --files");
        std::string baseBytes;
        base = ReadBase(cl.base.value_or("datap.txt"), baseBytes);
        design.emplace(OptionsOf(cl));
        if (cl.protocol) protocol = ReadSweepProtocol(*cl.protocol, base, cl.files);
        for (const std::string& warning : design->grid().warnings) {
          std::fprintf(stderr, "cellsweep: warning: %s\n", warning.c_str());
        }
        CheckFreeSpace(dir, sw::ShardSize(design->PointCount(), shard));
        CheckNotAFile(dir);
        LockOutputDir(dir, lock);
        CheckNewOutputDir(dir);  // now that no other sweep can start in it
        sw::SweepIdentity identity{kVersion, baseBytes, design->Identity(), shard};
        if (protocol) identity.protocol = protocol->text;
        writeFiles = cl.files;
        store.emplace(sw::SweepStore::Create(database, identity, commandLine, {{"files", writeFiles ? "yes" : "no"}}));
      }
    } catch (const UsageError& e) {
      return ReportUsage(e.what());
    } catch (const sw::BadDatabase& e) {
      return Refuse(e.what());
    } catch (const BaseFault& fault) {
      std::fprintf(stderr, "cellsweep: %s\n", fault.message.c_str());
      return fault.code;
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  cell::app::InstallStopSignalHandlers();
  cell::app::ProgressLine progress("cellsweep", "points", ::isatty(STDERR_FILENO) == 1);
  sw::RunOptions options;
  options.threads = cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
  options.shard = shard;
  options.stop = cell::app::StopRequested();
  if (writeFiles) options.filesDir = dir / "files";
  if (protocol) options.protocol = &*protocol;
  options.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); };
  sw::RunReport report;
  std::optional<sw::AtomicFile> summary;
  try {
    // A new sweep writes summary.csv as it goes; a resumed one exports it.
    if (store->StoredPointCount() == 0) {
      summary.emplace(dir / kSummaryName);
      options.summary = &*summary;
    }
    sw::StoreSink sink(*store);
    report = sw::RunSweep(base, *design, sink, options);
  } catch (const std::exception& e) {
    progress.End();
    try {
      store->EndRun("failed");
    } catch (const std::exception&) {
      // The database keeps every committed point either way.
    }
    if (dynamic_cast<const sw::BadDatabase*>(&e) != nullptr) return Refuse(e.what());
    std::fprintf(stderr, "cellsweep: %s\n", e.what());
    std::fprintf(stderr, "cellsweep: the points stored so far are kept; 'cellsweep --resume -o %s' runs the rest\n",
                 cell::app::ShellQuoted(dir.string()).c_str());
    return kOutputStatus;
  }
  progress.End();
  const std::uint64_t stored = report.alreadyStored + report.ran;
  try {
    if (report.stopped) {
      store->EndRun("interrupted");
      std::fprintf(stderr,
                   "cellsweep: stopped by %s after %llu of %llu points, all of them stored in %s;\n"
                   "cellsweep: 'cellsweep --resume -o %s' runs the other %llu\n",
                   cell::app::StopSignalName(), static_cast<unsigned long long>(stored),
                   static_cast<unsigned long long>(report.shardPoints), database.c_str(), cell::app::ShellQuoted(dir.string()).c_str(),
                   static_cast<unsigned long long>(report.shardPoints - stored));
      return cell::app::StopStatus();
    }
    // "finished" once the summary is written too.
    if (report.summaryWritten) {
      summary->Commit();
    } else {
      summary.reset();
      sw::ExportSummary(*store, dir / kSummaryName);
    }
    store->EndRun("finished");
  } catch (const std::exception& e) {
    try {
      store->EndRun("failed");
    } catch (const std::exception&) {
      // The points are stored either way.
    }
    if (dynamic_cast<const sw::BadDatabase*>(&e) != nullptr) return Refuse(e.what());
    return Fail(e.what());
  }
  return 0;
}

fs::path DatabaseOf(const std::string& given) {
  std::error_code error;
  return fs::is_directory(given, error) ? fs::path(given) / kDatabaseName : fs::path(given);
}

std::string ShardText(const sw::Shard& shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }

int RunMerge(const sw::CommandLine& cl, const std::string& commandLine) {
  const fs::path dir = *cl.outputDir;
  sw::DirectoryLock lock;
  std::vector<fs::path> inputs;
  std::vector<sw::SweepIdentity> identities;
  std::optional<sw::SweepStore> out;
  try {
    for (const std::string& given : cl.inputs) {
      const fs::path path = DatabaseOf(given);
      std::error_code error;
      if (!fs::exists(path, error)) throw UsageError(path.string() + " does not exist");
      try {
        identities.push_back(sw::SweepStore::OpenReadOnly(path.string()).Identity());
        sw::SweepStore::CheckWhole(path.string());
      } catch (const sw::BadDatabase& e) {
        return Refuse(e.what());
      } catch (const sw::StoreError& e) {
        throw UsageError(e.what());
      }
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (fs::equivalent(inputs[i], path, error)) throw UsageError(path.string() + " is given twice");
      }
      inputs.push_back(path);
      const std::vector<std::string> differences = sw::Differences(identities.front(), identities.back(), false);
      if (!differences.empty()) {
        throw UsageError(path.string() + " is not a shard of the sweep of " + inputs.front().string() + ": " +
                         differences.front());
      }
    }
    CheckNotAFile(dir);
    LockOutputDir(dir, lock);
    CheckNewOutputDir(dir);
  } catch (const UsageError& e) {
    return ReportUsage(e.what());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }

  const std::string database = (dir / kDatabaseName).string();
  std::uint64_t total = identities.front().design.pointCount;
  try {
    sw::SweepIdentity whole = identities.front();
    whole.shard = {};
    out.emplace(sw::SweepStore::Create(database, whole, commandLine));
    for (const fs::path& input : inputs) out->CopyPointsFrom(input.string());
    // Which points, and which whole shards, are missing.
    std::vector<std::uint64_t> missing;
    std::uint64_t missingCount = 0;
    std::uint64_t expected = 0;
    auto gapTo = [&](std::uint64_t end) {
      for (; expected < end; ++expected) {
        if (missing.size() < 10) missing.push_back(expected);
        ++missingCount;
      }
    };
    out->ForEachStoredPoint([&](std::uint64_t point) {
      gapTo(point);
      expected = point + 1;
      return true;
    });
    gapTo(total);
    sw::ExportSummary(*out, dir / kSummaryName);
    out->EndRun(missingCount == 0 ? "finished" : "incomplete");
    if (missingCount > 0) {
      const std::uint64_t count = identities.front().shard.count;
      std::string shards;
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
      return kOutputStatus;
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

int RunShow(const sw::CommandLine& cl) {
  const fs::path database = DatabaseOf(cl.inputs.front());
  sw::ShownPoint shown;
  try {
    std::error_code error;
    if (!fs::exists(database, error)) throw UsageError(database.string() + " does not exist");
    std::optional<sw::SweepStore> store;
    try {
      store.emplace(sw::SweepStore::OpenReadOnly(database.string()));
    } catch (const sw::BadDatabase&) {
      throw;
    } catch (const sw::StoreError& e) {
      throw UsageError(e.what());
    }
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
      const char* const second = shown.course ? "course.csv" : "resp.txt";
      for (const char* name : {"datap.txt", second}) {
        if (fs::exists(target / name, error)) existing += std::string(existing.empty() ? "" : " and ") + (target / name).string();
      }
      if (!existing.empty() && !cl.force) {
        return ReportUsage(existing + " exists; choose another place with -o DIR, or replace it with --force");
      }
      sw::WriteFileAtomically(target / "datap.txt", shown.datap);
      sw::WriteFileAtomically(target / second, shown.resp);
    } else {
      const std::string& bytes = cl.show == sw::ShowWhat::kDatapToOutput ? shown.datap : shown.resp;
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
  if (cl.help) {
    std::fputs(sw::UsageText().c_str(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("cellsweep (cellbalance) %s\n", kVersion);
    return 0;
  }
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
