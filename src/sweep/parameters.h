// The 24 parameters of a parameter file, by name, and a set of their values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_state.h"
#include "model/parameters.h"

namespace cell::sweep {

using cell::kHpIndex;
using cell::kParameterCount;
using cell::ParameterIndex;

// The title and the 24 values of a parameter file in file order; hp is held
// as a double with an integer value in -32768..32767.
struct ParameterSet {
  std::string title;
  std::array<double, kParameterCount> values{};
};

// The parameters of a record as ReadParameterFile left them.
ParameterSet ParametersOf(const ModelState& s);

}  // namespace cell::sweep
