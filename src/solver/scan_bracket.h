// Bracketing scan for the root of the zero-current function.
#pragma once

#include "model/model_state.h"
#include "solver/root_finder.h"

namespace cell {

inline constexpr double scanStep = 0.013;
inline constexpr double scanUpperLimit = 0.2;

// Where the driver's scan starts: -6.5, and 0.2 as the bracket's upper end
// until one is found.
inline constexpr double scanStart = -6.5;

// Sets s.unach and s.ukon for a search of the driver (scanStart,
// scanUpperLimit) and returns the ukon it replaces, the upper end of the
// last bracket, where the fast search looks first.
inline Real StartDriverScan(ModelState& s) {
  const Real previousUpper = s.ukon;
  s.unach = scanStart;
  s.ukon = scanUpperLimit;
  return previousUpper;
}

enum class ScanOutcome { kBracketed, kRangeLimit };

// Walks u up from s.unach in steps of scanStep (accumulated, one addition
// per pass) until CurrentBalance has strictly opposite signs at the two ends
// of a step; leaves that step in unach, ukon and the two values in fLo, fHi.
// When u reaches 0.2 first it leaves the last step examined in unach, ukon,
// fLo, fHi and returns kRangeLimit; it does not touch s.rangeFlag (the
// caller sets it and writes the range-limit lines).
// Counts one evaluation per pass in rf.evaluations (the value at the lower
// end is carried over from the pass before).
ScanOutcome ScanBracket(ModelState& s, RootFinderState& rf);

}  // namespace cell
