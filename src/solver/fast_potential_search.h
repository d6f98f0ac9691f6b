// The potential search with a small fraction of the evaluations of the
// scan and the ten root-finder runs, and with exactly their results.
#pragma once

#include "base/instruction_set.h"
#include "model/model_state.h"
#include "model/step_constants.h"
#include "solver/potential_solver.h"
#include "solver/root_finder.h"

namespace cell {

// ScanBracket from s.unach, then, unless the scan reaches its range limit,
// SolvePotential: the same s.unach, s.ukon, s.fLo, s.fHi, s.U, rf.machEps,
// outcome and faults (codes), bit for bit. Returns kRangeLimit when the scan
// reaches its range limit, kPotentialFound when s.U has been set. `previousUpper` is a guess of
// where the bracket lies (the upper end of the last bracket); any value
// gives the same results, a good one fewer evaluations. rf.evaluations
// counts the evaluations of CurrentBalance actually made. `constants`, when
// given, are those of s's parameters (StepConstantsOf; else they are formed
// here). When the potential is found and expU is given, *expU =
// std::exp(s.U), mostly taken from the evaluations that formed it already.
// isa: the instruction set of the code that searches (the same results in
// each); kAvx2 only where BestInstructionSet() gives it.
SearchOutcome FastPotentialSearch(ModelState& s, RootFinderState& rf, Real previousUpper,
                                  const StepConstants* constants = nullptr, double* expU = nullptr,
                                  InstructionSet isa = BestInstructionSet());

// How FastEulerStep ended.
enum class FastStepOutcome {
  kRangeLimit,      // the scan reached its range limit; nothing else changed
  kStepped,         // s.U found and the step made (PlainEulerUpdate)
  kPotentialFound,  // s.U found; the rates and the update are left to the checked code
};

// The driver's search (StartDriverScan, then FastPotentialSearch from the
// previous ukon with the given constants), then, once the potential is
// found, PlainEulerUpdate with its e^U: the same results, compiled as one
// function in the instruction set isa (so that the update needs no call of
// its own and reads e^U and the state where the search left them).
FastStepOutcome FastEulerStep(ModelState& s, RootFinderState& rf, const StepConstants& constants,
                              InstructionSet isa = BestInstructionSet());

}  // namespace cell
