// Everything one simulation run owns. Runs share nothing, so many can go on
// in one process, on several threads.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_state.h"
#include "run/text_io.h"
#include "solver/root_finder.h"

namespace cell {

struct RunState {
  ModelState model;
  RootFinderState rootFinder;
  TextFiles files;
};

// Where a run finds datap.txt and puts resp.txt: the files of that name in
// `directory`, or, for in-process use, the bytes of `input` and the string
// `output`.
struct RunPlace {
  std::string directory = ".";
  std::optional<std::string_view> input;
  std::string* output = nullptr;
  std::size_t outputLimit = std::numeric_limits<std::size_t>::max();  // bytes `output` accepts
};

}  // namespace cell
