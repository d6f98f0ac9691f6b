// The membrane potential of the current state, from the scan's bracket.
#pragma once

#include "model/model_state.h"
#include "solver/root_finder.h"

namespace cell {

// How a potential search ended: with s.U set, or on the scan's range limit.
enum class SearchOutcome { kPotentialFound, kRangeLimit };

// Ten Zeroin runs on CurrentBalance over [s.unach, s.ukon] with tolerances
// 1E-2 down to 1E-11 (each the previous times 0.1); s.U is the result of the
// tenth. Each run advances rf.machEps; the bracket is left unchanged.
void SolvePotential(ModelState& s, RootFinderState& rf);

}  // namespace cell
