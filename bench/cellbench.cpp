// Cost of the potential search, literal against fast: evaluations of
// CurrentBalance and time per Euler step on a fixed set of realistic
// states, and the time of whole runs (the README example and a long run).
// Every whole run is also checked: both searches must write the same
// resp.txt, else the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "heap_counter.h"
#include "run/set_up.h"
#include "run/file_run.h"
#include "run/simulation.h"

namespace {

using cell::PotentialSearchMode;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The README example, examples/datap.txt.
const std::string& ExampleRun() {
  static const std::string text = ReadFile(CELLBENCH_EXAMPLE);
  return text;
}

// The example cell with every transport 1000 times slower: with hp = 32767,
// ten records of 32767 steps each and no steady state before the tenth.
std::string SlowCell(int hp) {
  return "long run, slow cell\r\n"
         "140 5.8 116 1.0 48.2\r\n"
         "1\r\n"
         "38 158 0.5 48\r\n"
         "0.00005 0.000039 1.5\r\n"
         "0.00000382 0.0000284 0.000003 0.0000227\r\n"
         "0.00000001 0.00000001 0.00000001 2e-11 1e-11 0.0000001\r\n" +
         std::to_string(hp) + "\r\nend of parameters\r\n";
}
const std::string& LongRun() {
  static const std::string text = SlowCell(32767);
  return text;
}

// A second realistic cell (other concentrations, pumps and permeabilities).
const std::string& VariantRun() {
  static const std::string text =
      "random variant 7\r\n"
      "150.5 5.213 100.2 0.9587 41.05 1.082 57.91 151.8 2.265 46.36 0.04378 0.02761 1.627 0.01534 "
      "0.1039 0.000996 0.01037 8.518e-06 4.467e-05 6.734e-06 9.802e-08 2.471e-08 0.0001668 21\r\n"
      "end of parameters\r\n";
  return text;
}

// The states at the start of chosen Euler steps of a run, with the root
// finder's state of that moment (machEps from 2^-53 down to 0).
void CollectStates(const std::string& datap, const std::vector<int>& steps, std::vector<cell::RunState>& out) {
  std::string resp;
  cell::RunState run;
  cell::SetUpRun(run, cell::RunPlace{.input = datap, .output = &resp});
  cell::PotentialSearch(run, PotentialSearchMode::kFast);
  run.model.dt = 0.1;
  int done = 0;
  for (int step : steps) {
    while (done < step) {
      cell::EulerStep(run, PotentialSearchMode::kFast);
      ++done;
    }
    cell::RunState snapshot;
    snapshot.model = run.model;
    snapshot.model.titleLine.clear();
    snapshot.rootFinder = run.rootFinder;
    snapshot.rootFinder.evaluations = 0;
    out.push_back(snapshot);
  }
}

const std::vector<cell::RunState>& RealisticStates() {
  static const std::vector<cell::RunState> states = [] {
    std::vector<cell::RunState> s;
    CollectStates(ExampleRun(), {0, 1, 2, 5, 10, 20, 50, 100, 150, 199}, s);
    CollectStates(VariantRun(), {0, 1, 3, 10, 30, 100, 209}, s);
    CollectStates(LongRun(), {0, 1, 10, 100, 1000, 10000, 30000}, s);
    return s;
  }();
  return states;
}

PotentialSearchMode ModeOf(const benchmark::State& state) {
  return state.range(0) == 0 ? PotentialSearchMode::kLiteral : PotentialSearchMode::kFast;
}

benchmark::Counter PerIteration(std::uint64_t total) {
  return benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}

void SetModeLabel(benchmark::State& state) { state.SetLabel(state.range(0) == 0 ? "literal" : "fast"); }

// One Euler step from each of the realistic states in turn.
void BM_EulerStep(benchmark::State& state) {
  const PotentialSearchMode mode = ModeOf(state);
  const std::vector<cell::RunState>& states = RealisticStates();
  cell::RunState run;
  std::string sink;
  cell::CreateOutputMemory(run.files, &sink);
  std::uint64_t evaluations = 0;
  std::size_t next = 0;
  const std::uint64_t heapBefore = cellbench::HeapBytesRequested();
  for (auto _ : state) {
    run.model = states[next].model;
    run.rootFinder = states[next].rootFinder;
    benchmark::DoNotOptimize(cell::EulerStep(run, mode));
    evaluations += run.rootFinder.evaluations;
    next = next + 1 == states.size() ? 0 : next + 1;
  }
  state.counters["evals_per_step"] = PerIteration(evaluations);
  state.counters["heap_bytes_per_step"] = PerIteration(cellbench::HeapBytesRequested() - heapBefore);
  state.counters["states"] = static_cast<double>(states.size());
  SetModeLabel(state);
}
BENCHMARK(BM_EulerStep)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// resp.txt of each run in each mode, to check that both agree.
std::map<std::pair<std::string, int>, std::string>& Results() {
  static std::map<std::pair<std::string, int>, std::string> results;
  return results;
}

void WholeRun(benchmark::State& state, const std::string& name, const std::string& datap) {
  const PotentialSearchMode mode = ModeOf(state);
  std::uint64_t evaluations = 0, steps = 0, bytes = 0;
  std::string resp;
  for (auto _ : state) {
    // A new string for every run, as a run on its own has: one that kept
    // the last run's capacity would hide the growth of the output.
    std::string out;
    cell::RunState run;
    const std::uint64_t before = cellbench::HeapBytesRequested();
    const cell::RunOutcome outcome =
        cell::RunSimulation(run, cell::RunPlace{.input = datap, .output = &out}, mode);
    bytes += cellbench::HeapBytesRequested() - before;
    resp = std::move(out);
    if (outcome.exitStatus != 0) state.SkipWithError("the run stopped with a fault");
    evaluations += run.rootFinder.evaluations;
    steps += static_cast<std::uint64_t>(run.model.rec - 1) * static_cast<std::uint64_t>(run.model.hp);
  }
  state.counters["evals_per_run"] = PerIteration(evaluations);
  state.counters["euler_steps"] = PerIteration(steps);
  state.counters["heap_bytes_per_run"] = PerIteration(bytes);
  SetModeLabel(state);

  std::string& other = Results()[{name, state.range(0) == 0 ? 1 : 0}];
  Results()[{name, static_cast<int>(state.range(0))}] = resp;
  if (!other.empty() && other != resp) state.SkipWithError("literal and fast resp.txt differ");
}

void BM_ReadmeExampleRun(benchmark::State& state) { WholeRun(state, "example", ExampleRun()); }
BENCHMARK(BM_ReadmeExampleRun)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The slow cell with hp = 327 and 32767 (the long run): the same heap use.
// The literal long run takes seconds: one iteration, repeated a few times.
void BM_SlowCellRun(benchmark::State& state) {
  const int hp = static_cast<int>(state.range(1));
  WholeRun(state, "slow cell hp=" + std::to_string(hp), hp == 32767 ? LongRun() : SlowCell(hp));
}
BENCHMARK(BM_SlowCellRun)->Args({0, 327})->Args({1, 327})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowCellRun)->Args({0, 32767})->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowCellRun)->Args({1, 32767})->Iterations(5)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
