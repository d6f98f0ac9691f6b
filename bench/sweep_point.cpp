// Thread time of one point of a sweep of the README example (cellsweep's
// RunPoint on the point's parameters as numbers: the run, the summary, the
// records and the fluxes, no text), beta over 100 values from 0.01 to 0.05 as in
// bench/sweep_throughput.sh's grid. Prints the fastest and the median of
// BATCHES batches of 2,000 points, in microseconds of CPU time of the
// calling thread (CLOCK_THREAD_CPUTIME_ID), which other jobs on the machine
// change less than the wall clock.
//
//   build/bench/sweep_point [BATCHES]     (default 15; 1 for callgrind)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sweep/design.h"
#include "sweep/parameter_file.h"
#include "sweep/point_run.h"

namespace {

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char* argv[]) {
  namespace sw = cell::sweep;
  const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  constexpr int kPoints = 2000;
  int fault = 0;
  const auto base = sw::ReadParameterFileAt(CELLBENCH_EXAMPLE, fault);
  if (!base) return 1;
  const sw::Design design(sw::DesignOptions{{"beta=0.01:0.05:100"}, {}, {}, {}, {}, {}});
  const auto varied = design.Identity().varied;
  std::vector<double> microseconds;
  for (int batch = 0; batch < batches; ++batch) {
    const double start = ThreadSeconds();
    for (int i = 0; i < kPoints; ++i) {
      const sw::PointRun run = sw::RunPoint(*base, design, varied, static_cast<std::uint64_t>(i % 100), nullptr, nullptr);
      if (run.records.empty()) return 2;
    }
    microseconds.push_back((ThreadSeconds() - start) / kPoints * 1e6);
  }
  std::sort(microseconds.begin(), microseconds.end());
  std::printf("sweep point of the example: fastest %.1f us, median %.1f us of thread time (%d batches of %d points)\n",
              microseconds.front(), microseconds[microseconds.size() / 2], batches, kPoints);
}
