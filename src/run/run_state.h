// Everything one simulation run owns. Runs share nothing, so many can go on
// in one process, on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_state.h"
#include "run/text_io.h"
#include "solver/root_finder.h"

namespace cell {

// Where the run is, as far as the explanation of a fault stop needs it:
// set-up (opening, reading, the initial state), the potential and record 0
// of the initial state, the Euler steps and records after it (model.rec and
// model.step say which), the closing report.
enum class RunPhase { kSetUp, kInitialState, kSteps, kReport };

struct RunState {
  ModelState model;
  RootFinderState rootFinder;
  TextFiles files;
  RunPhase phase = RunPhase::kSetUp;
};

// Step `step` of the current record begins: sets model.step and the phase.
inline void BeginStep(RunState& run, long step) {
  run.model.step = step;
  run.phase = RunPhase::kSteps;
}

// Where a run finds datap.txt and puts resp.txt: the files of that name in
// `directory`, or, for in-process use, the bytes of `input` and the string
// `output`.
struct RunPlace {
  std::string directory = ".";
  std::optional<std::string_view> input;
  std::string* output = nullptr;
  std::size_t outputLimit = std::numeric_limits<std::size_t>::max();  // bytes `output` accepts
  // The parameter file as the words name it: empty for datap.txt in
  // `directory` (cellbalance's run), else the path a program was given.
  std::string inputName = {};
};

}  // namespace cell
