// The sweep database's writer alone, without running any simulation: how
// many points a second it commits (points, time course of 11 records,
// fluxes), the way the sweep does it (the values written into staging
// buffers, then moved into the database by one thread) and, for
// comparison, with every value bound by that one thread. The points are
// copies of one real run of the example.
//
//   build/bench/store_writer [POINTS] [DIR]     (default 100000, $TMPDIR)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sweep/design.h"
#include "sweep/parameter_file.h"
#include "sweep/point_run.h"
#include "sweep/store.h"

namespace {

namespace sw = cell::sweep;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char* argv[]) {
  const std::uint64_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
  int fault = 0;
  const auto base = sw::ReadParameterFileAt(CELLBENCH_EXAMPLE, fault);
  if (!base) return 1;
  const sw::Design design(sw::DesignOptions{{"beta=0.01:0.05:" + std::to_string(points)}, {}, {}, {}, {}, {}});
  const sw::PointRun one = sw::RunPoint(*base, design, 0);
  // As a sweep on many threads fills them: blocks of 1,024 consecutive
  // points, each in a buffer of its own, eight blocks to a transaction.
  constexpr std::uint64_t kBlock = 1024;
  constexpr std::size_t kBlocksPerCommit = sw::SweepStore::kMaxStagingBuffers;

  for (const bool staged : {true, false}) {
    const std::filesystem::path path = dir / ("store_writer_" + std::to_string(::getpid()) + ".db");
    sw::SweepStore store = sw::SweepStore::Create(path.string(), {"bench", "", design.Identity(), {}}, "store_writer");
    std::vector<std::unique_ptr<sw::StagingBuffer>> buffers;
    for (std::size_t i = 0; staged && i < kBlocksPerCommit; ++i) buffers.push_back(store.NewStagingBuffer());
    std::vector<sw::StagingBuffer*> full;
    double writer = 0.0, staging = 0.0;
    std::vector<sw::PointRun> batch, unstaged;
    for (std::uint64_t p = 0; p < points; ++p) {
      batch.push_back(one);
      batch.back().point = p;
      if (batch.size() == kBlock || p + 1 == points) {
        if (staged) {
          const auto t = Clock::now();
          buffers[full.size()]->Add(batch);  // on the sweep's computing threads
          staging += Seconds(t);
          full.push_back(buffers[full.size()].get());
        } else {
          unstaged.insert(unstaged.end(), batch.begin(), batch.end());
        }
        batch.clear();
      }
      if ((full.size() == kBlocksPerCommit || unstaged.size() == kBlock * kBlocksPerCommit) || (p + 1 == points)) {
        const auto t = Clock::now();
        if (staged) {
          store.CommitStaged(full);
        } else {
          store.Commit(unstaged);
        }
        writer += Seconds(t);
        full.clear();
        unstaged.clear();
      }
    }
    const auto t = Clock::now();
    store.EndRun("finished");
    writer += Seconds(t);
    const auto bytes = std::filesystem::file_size(path);
    std::printf("%-22s %llu points: writer %.2f s = %.0f points/s%s; database %.1f MB (%.0f bytes a point)\n",
                staged ? "staged (as the sweep):" : "bound by the writer:", static_cast<unsigned long long>(points),
                writer, static_cast<double>(points) / writer,
                staged ? (", staging " + std::to_string(staging).substr(0, 4) + " s on other threads").c_str() : "",
                static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / static_cast<double>(points));
    std::filesystem::remove(path);
  }
  return 0;
}
