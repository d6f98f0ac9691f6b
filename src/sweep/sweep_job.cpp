/*
 * Carries a sweep from its command line to a finished database, turning exceptions into a status
 * and text for the user. Open reads the given sweep, if any, then either starts a new database or
 * checks the stored identity and resumes it. Run and Finish need the store and the point source
 * that a successful Open leaves in the members. Run passes the points to the store and perhaps a
 * summary, and Finish completes the summary before it marks the run finished. From Run on, a
 * failure also marks the run failed in the database.
 */
#include "sweep/sweep_job.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/phase_hook.h"
#include "base/shell_word.h"
#include "sweep/parameter_file.h"
#include "sweep/point_run.h"
#include "sweep/slurm_array.h"
#include "sweep/store_sink.h"
#include "sweep/summary.h"
#include "base/usage_error.h"

namespace cell::sweep {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDatabaseName = "sweep.db";
// What one point takes in the database, its time course and fluxes
// included, with room to spare.
constexpr double kBytesPerPoint = 3000.0;

// A base file that cannot be read: its fault code becomes the exit status.
struct BaseFault : std::runtime_error {
  BaseFault(int fault, const std::string& message) : std::runtime_error(message), code(fault) {}
  int code;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
  return text;
}

// DIR is a directory, or it does not exist yet.
void CheckNotAFile(const fs::path& dir) {
  // The error code overload does not throw, and a path that does not exist passes the test below.
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    throw UsageError("output " + dir.string() + " exists and is not a directory");
  }
}

// Units are decimal: 2.5e9 bytes give "2.5 GB", 4e6 give "4.0 MB".
std::string SizeText(double bytes) {
  char text[32];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  }
  return text;
}

// Refuses a sweep whose database will not fit on the disk of DIR, warns
// when it may not.
void CheckFreeSpace(const JobWords& words, const fs::path& dir, std::uint64_t points, std::string& warnings) {
  // The file system DIR is on, or will be made on.
  fs::path existing = fs::absolute(dir);
  std::error_code error;
  // DIR may not exist yet and statvfs needs an existing path, so this climbs to the nearest
  // existing ancestor. It stops at the root, whose parent is itself.
  while (!fs::exists(existing, error) && existing.has_parent_path() && existing != existing.parent_path()) {
    existing = existing.parent_path();
  }
  struct statvfs info {};
  // Without figures for the file system the check is skipped and the sweep goes on.
  if (::statvfs(existing.c_str(), &info) != 0) return;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  const double free = static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
  const double needed = static_cast<double>(points) * kBytesPerPoint;
  // For 1,000,000 points, needed is 3e9 bytes: less than 3 GB free refuses the sweep, less than 6
  // GB warns.
  if (needed > free) {
    throw UsageError("the database of " + std::to_string(points) + " " + words.points + " needs about " + SizeText(needed) +
                     ", and " + dir.string() + " has " + SizeText(free) + " free");
  }
  if (needed > 0.5 * free) {
    warnings += words.program + ": warning: the database will need about " + SizeText(needed) + " of the " +
                SizeText(free) + " free in " + dir.string() + "\n";
  }
}

}  // namespace

// The order matters: the directory must exist to be locked, and its contents are judged and
// removed only under the lock, so that a database another sweep is just making is not taken for a
// leftover.
void LockNewOutputDir(const fs::path& dir, DirectoryLock& lock, bool replaceUnmade) {
  CheckNotAFile(dir);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw std::runtime_error("cannot create " + FileError(dir, error.value()));
  if (!lock.TryLock(dir)) throw UsageError(BusyMessage(dir));
  // Now that no other sweep can start in it.
  const std::string database = (dir / kDatabaseName).string();
  if (replaceUnmade && HoldsNothingYet(database)) {
    fs::remove(database, error);
    // SQLite would take a journal left beside a new database of the same name for that database's
    // own.
    fs::remove(database + "-journal", error);
  }
  // Checked after the removal, so a leftover database does not count, while anything else that
  // HoldsNoSweep objects to still refuses the directory.
  if (!HoldsNoSweep(dir, kDatabaseName)) throw UsageError("output directory " + dir.string() + " is not empty");
}

// Counts the entries of the schema table. Any failure to open or query the file leaves the answer
// false, so a file that SQLite cannot read is not taken for an empty database and replaced.
// Without the create flag, a missing file is not made here either.
bool HoldsNothingYet(const std::string& path) {
  sqlite3* db = nullptr;
  bool empty = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      empty = sqlite3_column_int64(statement, 0) == 0;
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements. A handle may exist even when the open failed, so the close runs in both cases.
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return empty;
}

std::string NothingYetMessage(const std::string& database, const JobWords& words) {
  return database + " holds no " + words.sweep + " yet: it was stopped while the database was being made; start the " +
         words.sweep + " again with its options and --resume";
}

// A stored "yes" wins whatever the command line wants. A stored "no" and a missing setting are
// treated alike: the option can still turn steady states on, but only before the first point is
// stored, so that one database does not mix points with and without them.
bool FindsSteadyStates(SweepStore& store, bool wanted, const std::string& what, const JobWords& words) {
  const std::optional<std::string> stored = store.Setting(kSteadySetting);
  if (stored && stored != "yes" && stored != "no") {
    throw BadDatabase(store.path() + ": table settings, setting " + kSteadySetting + " holds neither yes nor no");
  }
  if (stored == "yes") return true;
  if (!wanted) return false;
  if (!SteadyStatesBuilt()) {
    throw UsageError(what + " needs the steady-state solver, which this " + words.program +
                     " was built without (libceres-dev)");
  }
  if (store.StoredPointCount() > 0) {
    throw UsageError(what + ": the " + words.points + " stored in " + store.path() + " have no steady states (the " +
                     words.sweep + " was started without " + what + "); start a new " + words.sweep + " with it");
  }
  // Stored so that a later resume finds them without the option being given again.
  store.SetSetting(kSteadySetting, "yes");
  return true;
}

// The handlers are tried in order, so the specific types must stand before std::exception, which
// would otherwise take them and lose their status. Success returns status 0 with no text.
JobStatus Guarded(const JobWords& words, const std::function<void()>& step) {
  const std::string program = words.program + ": ";
  try {
    step();
    return {};
  } catch (const UsageError& e) {
    return {kJobUsageStatus, program + e.what() + " (try '" + words.program + " --help')\n"};
  } catch (const BadDatabase& e) {
    return {kJobUsageStatus, program + e.what() + "\n"};
  } catch (const BaseFault& e) {
    return {e.code, program + e.what() + "\n"};
  } catch (const std::exception& e) {
    return {kJobOutputStatus, program + e.what() + "\n"};
  }
}

SweepJob::SweepJob(JobWords words, JobRequest request) : words_(std::move(words)), request_(std::move(request)) {}

SweepJob::~SweepJob() = default;

// The warnings are gathered outside the guarded step, so those raised before a failure are still
// shown, ahead of the error.
JobStatus SweepJob::Open() {
  std::string warnings;
  JobStatus status = Guarded(words_, [&] { OpenSteps(warnings); });
  status.text = warnings + status.text;
  return status;
}

// Chooses between Resume and Start. A resume with a given sweep falls back to Start when the
// database is missing or has no tables; a resume without one has no design to start from and is
// refused in those cases.
void SweepJob::OpenSteps(std::string& warnings) {
  dir_ = request_.dir;
  std::optional<Shard> shard = request_.shard;
  if (request_.slurmShard) {
    // The array's tasks share DIR; each writes its own shard directory in it.
    shard = SlurmArrayShard([](const char* name) { return std::getenv(name); });
    dir_ /= ShardDirName(*shard);
  }
  database_ = (dir_ / kDatabaseName).string();
  std::error_code error;
  const bool exists = fs::exists(database_, error);
  // A database without tables is what a stop while it was made left.
  const bool unmade = request_.resume && exists && HoldsNothingYet(database_);
  if (request_.resume && !request_.given) {
    if (!exists) throw UsageError(database_ + " does not exist: there is no " + words_.sweep + " to resume");
    if (unmade) throw UsageError(NothingYetMessage(database_, words_));
  }
  // A mistake of the calling program rather than of the user; Guarded reports it with status 1.
  if (!request_.given && !request_.resume) throw std::logic_error("a new sweep needs the design of its command line");
  if (request_.given) ReadGiven();
  if (request_.resume && exists && !unmade) {
    Resume(shard);
  } else {
    Start(shard, unmade, warnings);
  }
}

// Needs request_.given. The base comes first, because the design is built on its parameters and
// the protocol is checked against them.
void SweepJob::ReadGiven() {
  const GivenSweep& given = *request_.given;
  // Fills baseBytes_ from the same read that is parsed, so the stored bytes are those the
  // parameters came from.
  const ParameterReading reading = ReadParameterFile(given.baseFile, kBaseFileMaxBytes, {}, &baseBytes_);
  if (!reading.parameters) throw BaseFault(reading.faultCode, BaseFileMessage(given.baseFile, reading));
  PhaseReached("base");
  base_ = *reading.parameters;
  CheckWritableBase(base_);
  source_ = given.design(base_);
  if (given.protocolFile) {
    try {
      protocol_ = protocol::ReadProtocolFile(*given.protocolFile);
      CheckProtocolForSweep(*protocol_, base_, *given.protocolFile);
    } catch (const protocol::ProtocolError& e) {
      throw UsageError(e.what());
    }
  }
}

// The lock is taken before the database is read. The identity is read through a read-only store
// and compared first; the database is opened for resuming only once nothing differs.
void SweepJob::Resume(const std::optional<Shard>& shard) {
  if (!lock_.TryLock(dir_)) throw UsageError(BusyMessage(dir_));
  SweepIdentity stored;
  try {
    stored = SweepStore::OpenReadOnly(database_).Identity();
  } catch (const BadDatabase&) {
    // Passed on unchanged, so that Guarded words it as a bad database, without the "cannot resume"
    // prefix or the hint at --help.
    throw;
  } catch (const StoreError& e) {
    throw UsageError(std::string("cannot resume: ") + e.what());
  }
  // Starting from a copy makes every field equal, so without a given sweep only the program
  // version and an explicitly requested shard can differ.
  SweepIdentity given = stored;
  if (request_.given) {
    given = {request_.programVersion, baseBytes_, source_->Identity(), shard.value_or(stored.shard)};
    if (protocol_) given.protocol = protocol_->text;
  } else {
    given.programVersion = request_.programVersion;
    given.shard = shard.value_or(stored.shard);
  }
  const std::vector<std::string> differences = Differences(stored, given, true);
  if (!differences.empty()) throw UsageError("cannot resume " + database_ + ": " + Joined(differences));
  if (!request_.given) TakeStored(stored);
  shard_ = stored.shard;
  RemoveKilledTemporaries(dir_);
  store_.emplace(SweepStore::OpenForResume(database_, request_.commandLine));
  resumed_ = true;
}

// Fills the same members as ReadGiven, but from the database, so Run need not know where the sweep
// came from.
void SweepJob::TakeStored(const SweepIdentity& stored) {
  source_ = request_.storedDesign(stored.design, database_);
  int fault = 0;
  const std::optional<ParameterSet> base = ReadParameterBytes(stored.baseFile, fault);
  if (!base) throw UsageError(database_ + ": the stored base file cannot be read");
  base_ = *base;
  baseBytes_ = stored.baseFile;
  if (stored.protocol) {
    try {
      protocol_ = protocol::ParseProtocol(*stored.protocol, database_ + " (its protocol)");
    } catch (const protocol::ProtocolError& e) {
      throw UsageError(e.what());
    }
  }
}

void SweepJob::Start(const std::optional<Shard>& shard, bool unmade, std::string& warnings) {
  shard_ = shard.value_or(Shard{});
  // Comes before the directory is made, so a refusal for lack of space leaves nothing behind. Only
  // this shard's points count: shard 0 of 4 of 1,000 points is checked for 250.
  CheckFreeSpace(words_, dir_, ShardSize(source_->PointCount(), shard_), warnings);
  LockNewOutputDir(dir_, lock_, unmade);
  SweepIdentity identity{request_.programVersion, baseBytes_, source_->Identity(), shard_};
  if (protocol_) identity.protocol = protocol_->text;
  store_.emplace(SweepStore::Create(database_, identity, request_.commandLine, request_.settings));
}

// Swallows its own failure, so the error that led here is the one the user sees.
void SweepJob::EndRunAfterFailure() {
  try {
    store_->EndRun("failed");
  } catch (const std::exception&) {
    // The database keeps every committed point either way.
  }
}

JobStatus SweepJob::Ending(const std::function<void()>& step) {
  JobStatus status = Guarded(words_, step);
  if (status.status != 0) EndRunAfterFailure();
  return status;
}

// The protocol and summary pointers in `options` refer to members of the job, which outlive the
// call to RunSweep. Exceptions are caught here rather than by Guarded because most failures add
// the command that runs the rest; a bad database gets status 2 without that advice.
JobStatus SweepJob::Run(RunOptions options, const std::optional<std::string>& summaryName) {
  options.shard = shard_;
  options.protocol = protocol_ ? &*protocol_ : nullptr;
  summaryName_ = summaryName;
  try {
    // A new sweep writes the summary as it goes; a resumed one exports it.
    if (summaryName && store_->StoredPointCount() == 0) {
      summary_.emplace((dir_ / *summaryName).string(), kSweepWriter);
      options.summary = &*summary_;
    }
    StoreSink sink(*store_);
    report_ = RunSweep(base_, *source_, sink, options);
  } catch (const std::exception& e) {
    EndRunAfterFailure();
    const std::string program = words_.program + ": ";
    if (dynamic_cast<const BadDatabase*>(&e) != nullptr) return {kJobUsageStatus, program + e.what() + "\n"};
    return {kJobOutputStatus, program + e.what() + "\n" + program + "the " + words_.points +
                                  " stored so far are kept; '" + words_.program + " --resume -o " +
                                  ShellQuoted(dir_.string()) + "' runs the rest\n"};
  }
  if (report_.stopped) return Ending([&] { store_->EndRun("interrupted"); });
  return {};
}

std::string SweepJob::StopText(const std::string& signalName) const {
  const std::string program = words_.program + ": ";
  // With 40 points stored earlier, 25 run now and a shard of 100, the text says 65 of 100 and
  // offers to run the other 35. The words in afterResume follow the number directly, so they bring
  // their own leading space.
  const std::uint64_t stored = report_.alreadyStored + report_.ran;
  return program + "stopped by " + signalName + " after " + std::to_string(stored) + " of " +
         std::to_string(report_.shardPoints) + " " + words_.points + ", all of them stored in " + database_ + ";\n" +
         program + "'" + words_.program + " --resume -o " + ShellQuoted(dir_.string()) + "' runs the other " +
         std::to_string(report_.shardPoints - stored) + words_.afterResume + "\n";
}

JobStatus SweepJob::Finish() {
  return Ending([&] {
    // "finished" once the summary is written too.
    if (summaryName_) {
      if (report_.summaryWritten) {
        summary_->Commit();
      } else {
        // Any summary begun during the run is dropped before the export writes the same path.
        // After a resume with stored points there is none, and the reset does nothing.
        summary_.reset();
        ExportSummary(*store_, dir_ / *summaryName_);
      }
    }
    store_->EndRun("finished");
  });
}

}  // namespace cell::sweep
