// Bracketing scan for the root of the zero-current function.
#pragma once

#include "model/model_state.h"
#include "run/text_io.h"
#include "solver/root_finder.h"

namespace cell {

inline constexpr double scanStep = 0.013;
inline constexpr double scanUpperLimit = 0.2;

// Walks u up from s.unach in steps of scanStep (accumulated, one addition
// per pass) until CurrentBalance has strictly opposite signs at the two ends
// of a step; leaves that step in unach, ukon and the two values in fLo, fHi.
// When u reaches 0.2 first it writes the two range-limit lines, leaves the
// last step examined in unach, ukon, fLo, fHi and sets s.rangeFlag.
// Counts one evaluation per pass in rf.evaluations (the value at the lower
// end is carried over from the pass before).
void ScanBracket(ModelState& s, RootFinderState& rf, TextFiles& files);

// The scan itself, without the range-limit lines and without touching
// s.rangeFlag: true when a bracket was found.
bool ScanForBracket(ModelState& s, RootFinderState& rf);

// Writes the scan's two range-limit lines for the interval in s.unach, s.ukon.
void WriteScanRangeLimit(const ModelState& s, TextFiles& files);

}  // namespace cell
