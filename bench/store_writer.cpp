// The sweep database's writer alone: how many points per second SweepStore
// commits (points, time course of 11 records and fluxes), without running
// any simulation. The points are copies of one real run of the example.
//
//   build/bench/store_writer [POINTS] [DIR]     (default 100000, $TMPDIR)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "sweep/design.h"
#include "sweep/parameter_file.h"
#include "sweep/point_run.h"
#include "sweep/store.h"

int main(int argc, char* argv[]) {
  namespace sw = cell::sweep;
  const std::uint64_t points = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path dir = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
  const std::filesystem::path path = dir / ("store_writer_" + std::to_string(::getpid()) + ".db");
  int fault = 0;
  const auto base = sw::ReadParameterFileAt(CELLBENCH_EXAMPLE, fault);
  if (!base) return 1;
  const sw::Design design(sw::DesignOptions{{"beta=0.01:0.05:" + std::to_string(points)}, {}, {}, {}, {}, {}});
  const sw::PointRun one = sw::RunPoint(*base, design, 0);
  sw::SweepStore store = sw::SweepStore::Create(path.string(), {"bench", "", design.Identity(), {}}, "store_writer");
  const auto start = std::chrono::steady_clock::now();
  std::vector<sw::PointRun> batch;
  for (std::uint64_t p = 0; p < points; ++p) {
    batch.push_back(one);
    batch.back().point = p;
    if (batch.size() == 4096 || p + 1 == points) {
      store.Commit(batch);
      batch.clear();
    }
  }
  store.EndRun("finished", points);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto bytes = std::filesystem::file_size(path);
  std::printf("points: %llu  records per point: %zu  time: %.2f s  %.0f points/s  database: %.1f MB (%.0f bytes a point)\n",
              static_cast<unsigned long long>(points), one.records.size(), seconds, static_cast<double>(points) / seconds,
              static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / static_cast<double>(points));
  std::filesystem::remove(path);
  return 0;
}
