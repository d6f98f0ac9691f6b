// The potential search with a small fraction of the evaluations of the
// scan and the ten root-finder runs, and with exactly their results.
#pragma once

#include "model/model_state.h"
#include "run/text_io.h"
#include "solver/root_finder.h"

namespace cell {

// ScanBracket from s.unach, then, unless s.rangeFlag is set afterwards,
// SolvePotential: the same s.unach, s.ukon, s.fLo, s.fHi, s.rangeFlag, s.U,
// rf.machEps, range-limit lines and faults (codes), bit for bit. Returns
// false when s.rangeFlag is set (the scan's two lines are written on its
// range limit), true when s.U has been set. `previousUpper` is a guess of
// where the bracket lies (the upper end of the last bracket); any value
// gives the same results, a good one fewer evaluations. rf.evaluations
// counts the evaluations of CurrentBalance actually made.
bool FastPotentialSearch(ModelState& s, RootFinderState& rf, TextFiles& files, Real previousUpper);

}  // namespace cell
