// cellsweep: runs the simulator over a grid of parameter values, in-process,
// and tabulates the outcome of every point in DIR/summary.csv.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "base/faults.h"
#include "sweep/command_line.h"
#include "sweep/parameter_file.h"
#include "sweep/slurm_array.h"
#include "sweep/sweep_runner.h"
#include "sweep/usage_error.h"

namespace {

namespace fs = std::filesystem;
using cell::sweep::UsageError;

constexpr int kUsageStatus = 2;
constexpr int kOutputStatus = 1;

// DIR may be new or an empty directory; anything else is a usage error.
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
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

// The progress line on standard error, redrawn in place; only on a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

  void Show(std::uint64_t done, std::uint64_t total) {
    if (!enabled_) return;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "\rcellsweep: " + std::to_string(done) + "/" + std::to_string(total) + " points, " +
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

int Run(int argc, char* argv[]) {
  cell::sweep::SweepJob job;
  try {
    const cell::sweep::CommandLine cl = cell::sweep::ParseCommandLine(argc, argv);
    if (cl.help) {
      std::fputs(cell::sweep::UsageText().c_str(), stdout);
      return 0;
    }
    if (cl.version) {
      std::puts("cellsweep (cellbalance) " CELLBALANCE_VERSION);
      return 0;
    }
    job.plan = cell::sweep::BuildPlan(cl.varies);
    for (const std::string& warning : job.plan.warnings) std::fprintf(stderr, "cellsweep: warning: %s\n", warning.c_str());
    job.shard = cl.shard;
    job.dir = *cl.outputDir;
    if (cl.slurmShard) {
      // The array's tasks share DIR; each writes its own shard directory in it.
      job.shard = cell::sweep::SlurmArrayShard([](const char* name) { return std::getenv(name); });
      job.dir /= cell::sweep::ShardDirName(job.shard);
    }
    job.threads = cl.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));

    int fault = 0;
    std::optional<cell::sweep::ParameterSet> base = cell::sweep::ReadParameterFileAt(cl.base, fault);
    if (!base) {
      std::fprintf(stderr, "cellsweep: cannot read the base file %s: fault %03d, %s\n", cl.base.c_str(), fault,
                   cell::FaultReason(fault).c_str());
      return fault;
    }
    for (std::size_t i = 0; i < cell::sweep::kHpIndex; ++i) {
      if (!cell::sweep::RealToken(base->values[i])) {
        throw UsageError("base value of " + std::string(cell::kParameters[i].name) +
                         " cannot be written as a parameter-file number of at most 64 characters");
      }
    }
    job.base = std::move(*base);
    CheckOutputDir(job.dir);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "cellsweep: %s (try 'cellsweep --help')\n", e.what());
    return kUsageStatus;
  }

  try {
    std::error_code error;
    fs::create_directories(job.dir, error);
    if (error) throw std::runtime_error("cannot create " + job.dir.string() + ": " + error.message());
    ProgressLine progress(::isatty(STDERR_FILENO) == 1);
    const auto results = cell::sweep::RunSweepPoints(
        job, [&](std::uint64_t done, std::uint64_t total) { progress.Show(done, total); });
    cell::sweep::WriteSummary(job, results);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cellsweep: %s\n", e.what());
    return kOutputStatus;
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) { return Run(argc, argv); }
