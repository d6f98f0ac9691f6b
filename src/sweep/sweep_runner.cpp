#include "sweep/sweep_runner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "run/simulation.h"
#include "sweep/parameter_file.h"
#include "sweep/summary.h"

namespace cell::sweep {

namespace {

namespace fs = std::filesystem;

constexpr auto kProgressInterval = std::chrono::milliseconds(200);

void WriteWholeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// One point, start to end; throws std::runtime_error for a file of the sweep.
PointResult RunPoint(const SweepJob& job, std::uint64_t point) {
  const fs::path dir = job.dir / std::to_string(point);
  std::error_code error;
  if (!fs::create_directory(dir, error)) {
    throw std::runtime_error("cannot create " + dir.string() + (error ? ": " + error.message() : ": it exists"));
  }
  const std::string datap = ParameterFileText(PointParameters(job.base, job.plan, point));
  WriteWholeFile(dir / "datap.txt", datap);
  // The run reads the bytes just written and writes resp.txt in one piece:
  // the same bytes as a run of cellbalance in `dir`, with a third of the
  // file operations.
  std::string resp;
  RunState run;
  const RunOutcome outcome = RunSimulationOnBytes(run, datap, resp);
  WriteWholeFile(dir / "resp.txt", resp);
  return SummarizeRun(run, outcome);
}

}  // namespace

std::vector<PointResult> RunSweepPoints(const SweepJob& job, const ProgressReport& progress) {
  const std::uint64_t total = ShardSize(PointCount(job.plan), job.shard);
  std::vector<PointResult> results(static_cast<std::size_t>(total));

  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;  // guards firstError and the wake-up of the reporting thread
  std::condition_variable finished;
  std::optional<std::string> firstError;

  auto work = [&] {
    for (;;) {
      if (failed.load()) return;
      const std::uint64_t k = next.fetch_add(1);
      if (k >= total) return;
      try {
        results[static_cast<std::size_t>(k)] = RunPoint(job, ShardPoint(job.shard, k));
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex);
        if (!firstError) firstError = e.what();
        failed.store(true);
        finished.notify_all();
        return;
      }
      if (done.fetch_add(1) + 1 == total) {
        std::lock_guard lock(mutex);
        finished.notify_all();
      }
    }
  };

  const auto threads = static_cast<unsigned>(std::min<std::uint64_t>(job.threads, total));
  std::vector<std::thread> pool;
  pool.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
  } catch (const std::system_error& e) {
    if (pool.empty()) throw std::runtime_error(std::string("cannot start a thread: ") + e.what());
    // Go on with the threads that did start.
  }
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kProgressInterval, [&] { return done.load() == total || failed.load(); })) {
      lock.unlock();
      progress(done.load(), total);
      lock.lock();
    }
  }
  for (std::thread& t : pool) t.join();
  if (firstError) throw std::runtime_error(*firstError);
  progress(done.load(), total);
  return results;
}

void WriteSummary(const SweepJob& job, const std::vector<PointResult>& results) {
  const fs::path path = job.dir / "summary.csv";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << SummaryHeader(job.plan);
  for (std::size_t k = 0; k < results.size(); ++k) out << SummaryRow(job.plan, ShardPoint(job.shard, k), results[k]);
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace cell::sweep
