// The parameter set of the sweeps: the library's.
#pragma once

#include "model/model_state.h"
#include "model/parameters.h"
#include "run/simulate.h"

namespace cell::sweep {

using cell::kHpIndex;
using cell::kParameterCount;
using cell::ParameterIndex;
using ParameterSet = cell::Parameters;

// The parameters of a record as ReadParameterFile left them.
ParameterSet ParametersOf(const ModelState& s);

}  // namespace cell::sweep
