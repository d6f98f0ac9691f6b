// steadybench: the cost of a steady state and of a branch of them.
//
//   build/bench/steadybench
//
// BM_SteadyStateOfExample: FindSteadyState on the example cell (set-up of
// the initial state, Newton's method, the eigenvalues, the closing
// report's fluxes). BM_Branch: the branch in k0 from 1 to N (N = 20, 100,
// 300): time, points and evaluations of the equations.
#include <benchmark/benchmark.h>

#include "run/simulate.h"
#include "steady/cell_branch.h"
#include "steady/steady_state.h"

namespace {

void BM_SteadyStateOfExample(benchmark::State& state) {
  const cell::Parameters p = cell::Parameters::Example();
  int evaluations = 0;
  for (auto _ : state) {
    const cell::steady::SteadyState s = cell::steady::FindSteadyState(p);
    if (!s.found) state.SkipWithError("no steady state");
    evaluations = s.evaluations;
    benchmark::DoNotOptimize(s.state.na.v);
  }
  state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_SteadyStateOfExample)->Unit(benchmark::kMicrosecond);

void BM_Branch(benchmark::State& state) {
  const cell::Parameters p = cell::Parameters::Example();
  std::size_t points = 0;
  int evaluations = 0;
  for (auto _ : state) {
    const cell::steady::CellBranch b =
        cell::steady::FollowCellBranch(p, "k0", 1.0, static_cast<double>(state.range(0)));
    if (!b.branch.reachedEnd) state.SkipWithError(b.branch.stop.c_str());
    points = b.branch.points.size();
    evaluations = b.branch.evaluations;
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["evaluations"] = evaluations;
}
BENCHMARK(BM_Branch)->Arg(20)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
