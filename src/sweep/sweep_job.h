// A sweep as the programs start it, resume it and end it: the output
// directory and its lock, the base file, the design and the protocol, the
// database created or checked against what is given, the run of the
// points, and what to tell the user at each step. cellsweep and cellsens
// are its programs; they bring their designs and print what it says.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/file_replace.h"
#include "protocol/protocol.h"
#include "sweep/output_dir.h"
#include "sweep/parameters.h"
#include "sweep/point_source.h"
#include "sweep/store.h"
#include "sweep/sweep_plan.h"
#include "sweep/sweep_runner.h"

namespace cell::sweep {

// The words of a program's messages.
struct JobWords {
  std::string program;  // "cellsweep"
  std::string points;   // what a point is called, in the plural: "points", "runs"
  std::string sweep;    // what the whole is called: "sweep", "study"
  // Said after "'PROGRAM --resume -o DIR' runs the other N" when a stop
  // leaves points to run (" and analyses them"), empty for nothing.
  std::string afterResume;
};

// What the program tells the user after a step, and its exit status: 0 to
// go on (with warnings, perhaps), else the status to end with.
struct JobStatus {
  int status = 0;
  std::string text;  // whole lines ("PROGRAM: ...\n") for standard error
};

// Exit statuses of the programs that run sweeps.
inline constexpr int kJobOutputStatus = 1;  // a failure to write or run
inline constexpr int kJobUsageStatus = 2;   // a usage error or bad input

// Runs `step` and turns what it throws into the program's words: a
// UsageError into "PROGRAM: what (try 'PROGRAM --help')" and status 2, a
// BadDatabase into "PROGRAM: what" and status 2, any other exception into
// "PROGRAM: what" and status 1.
JobStatus Guarded(const JobWords& words, const std::function<void()>& step);

// Whether `path` is an SQLite file without a single table: a sweep stopped
// while its database was being made (a kill then leaves an empty
// database). Opening it for writing rolls back what was half written.
bool HoldsNothingYet(const std::string& path);
// What the programs say of such a database: that it holds no sweep yet,
// and how to start it again.
std::string NothingYetMessage(const std::string& database, const JobWords& words);

// Makes DIR, which must not exist or be an empty directory, the output
// directory of a new sweep (or merge) and locks it: a usage error when it
// is a file, holds something, or another sweep holds it. With
// `replaceUnmade`, a database that HoldsNothingYet is removed first.
void LockNewOutputDir(const std::filesystem::path& dir, DirectoryLock& lock, bool replaceUnmade = false);

// Whether the points of `store` still to run find their steady states
// (RunOptions::steady): as the sweep was started (its setting
// kSteadySetting), or, while no point is stored, when `wanted` (then
// stored). A UsageError, naming `what` (the option that wants them), where
// `wanted` and the stored points lack theirs, or the program was built
// without the solver.
bool FindsSteadyStates(SweepStore& store, bool wanted, const std::string& what, const JobWords& words);

// The sweep a command line gives.
struct GivenSweep {
  std::string baseFile = "datap.txt";  // the path of the base file
  // The design on the base file's parameters. May throw UsageError.
  std::function<std::unique_ptr<PointSource>(const ParameterSet& base)> design;
  std::optional<std::string> protocolFile;  // --protocol FILE
};

struct JobRequest {
  std::filesystem::path dir;  // -o DIR
  bool resume = false;        // --resume
  // The shard from the environment of a Slurm array task, written into
  // DIR/ShardDirName(shard).
  bool slurmShard = false;
  std::optional<Shard> shard;  // --shard; a resume takes the stored one
  std::string commandLine;     // stored with the run
  std::string programVersion;
  // The sweep of the command line. Without it, only a resume, which
  // takes everything from the database.
  std::optional<GivenSweep> given;
  // The design of a stored sweep, for a resume without one given; throws
  // UsageError when it is not this program's (naming `database`).
  std::function<std::unique_ptr<PointSource>(const DesignIdentity& stored, const std::string& database)> storedDesign;
  // How the sweep is run, stored with a new sweep (SweepStore::Setting).
  SweepStore::Settings settings;
};

class SweepJob {
 public:
  SweepJob(JobWords words, JobRequest request);
  SweepJob(const SweepJob&) = delete;
  SweepJob& operator=(const SweepJob&) = delete;
  ~SweepJob();

  // Starts the sweep, or opens the stored one to resume it:
  //  - a resume opens DIR/sweep.db when it exists and holds a sweep; the
  //    sweep given, if any, must be the stored one (every difference is
  //    named), else the stored one is taken whole (base file, design,
  //    protocol, shard). With a sweep given and nothing stored yet (no
  //    database, or one a stop left without tables), it is started.
  //  - a new sweep needs DIR new or empty, and room on its disk.
  // The base file is read once: its bytes are both run and stored. DIR
  // is locked from here on for as long as the job lives. A usage error
  // or bad input ends with status 2, a base file that cannot be read with
  // its fault code, anything else with 1.
  JobStatus Open();

  // After Open.
  SweepStore& store() { return *store_; }
  const std::filesystem::path& dir() const { return dir_; }
  const std::string& database() const { return database_; }
  const ParameterSet& base() const { return base_; }
  const PointSource& source() const { return *source_; }
  const std::optional<protocol::Protocol>& protocol() const { return protocol_; }
  Shard shard() const { return shard_; }
  bool resumed() const { return resumed_; }

  // Runs the points not stored yet with `options` (its shard and protocol
  // are the job's). With `summaryName`, a new sweep writes DIR/NAME as its
  // points are committed, a resumed one exports it at the end. On a
  // failure the run is marked failed and the status says that the points
  // stored are kept and how to run the rest. After a stop (stopped()) the
  // run is marked interrupted: StopText says so.
  JobStatus Run(RunOptions options, const std::optional<std::string>& summaryName = std::nullopt);
  bool stopped() const { return report_.stopped; }
  const RunReport& report() const { return report_; }
  // "PROGRAM: stopped by SIGNAL after N of M points, all of them stored in
  // DB;" and how to resume.
  std::string StopText(const std::string& signalName) const;

  // After a complete Run: the summary (when asked for) and the run marked
  // finished.
  JobStatus Finish();

 private:
  void OpenSteps(std::string& warnings);
  // The given sweep on its base file, read once.
  void ReadGiven();
  void Resume(const std::optional<Shard>& shard);
  // The base file, the design and the protocol of a stored sweep.
  void TakeStored(const SweepIdentity& stored);
  // A new database; `unmade`: one without tables is replaced.
  void Start(const std::optional<Shard>& shard, bool unmade, std::string& warnings);
  void EndRunAfterFailure();
  // Guarded, and the run marked failed when `step` fails.
  JobStatus Ending(const std::function<void()>& step);

  JobWords words_;
  JobRequest request_;
  std::filesystem::path dir_;
  std::string database_;
  DirectoryLock lock_;
  ParameterSet base_;
  std::string baseBytes_;
  std::unique_ptr<PointSource> source_;
  std::optional<protocol::Protocol> protocol_;
  Shard shard_;
  bool resumed_ = false;
  std::optional<SweepStore> store_;
  std::optional<FileReplacement> summary_;
  std::optional<std::string> summaryName_;
  RunReport report_;
};

}  // namespace cell::sweep
