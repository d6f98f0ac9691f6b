/*
 * Builds a parameter set from a model state's title line and values.
 */
#include "sweep/parameters.h"

namespace cell::sweep {

ParameterSet ParametersOf(const ModelState& s) { return {s.titleLine, ParameterValues(s)}; }

}  // namespace cell::sweep
