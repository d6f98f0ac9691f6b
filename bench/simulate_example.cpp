// Time of one run of the example through the library API: cell::Simulate
// with cellbalance's record table, no text. bench/python_overhead.py sets it
// beside the same run from Python.
//   build/bench/simulate_example [RUNS]   prints the best microseconds per run of 5 rounds
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "run/simulate.h"

int main(int argc, char** argv) {
  const long runs = argc > 1 ? std::atol(argv[1]) : 20000;
  const cell::Parameters p = cell::Parameters::Example();
  double best = 1e300;
  long records = 0;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < runs; ++i) records += static_cast<long>(cell::Simulate(p).records.size());
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    if (took.count() / static_cast<double>(runs) < best) best = took.count() / static_cast<double>(runs);
  }
  std::printf("%.3f\n", best);
  return records > 0 ? 0 : 1;
}
