// The steps of a simulation run: the potential search and the Euler step.
#pragma once

#include "base/instruction_set.h"
#include "model/step_constants.h"
#include "run/run_state.h"
#include "run/simulate.h"
#include "solver/potential_solver.h"

namespace cell {

// The potential search of the driver: unach = -6.5, ukon = 0.2, the scan,
// then SolvePotential. On a range limit sets s.rangeFlag, writes the three
// range-limit lines (WriteRangeLimit) and returns kRangeLimit. In the fast
// mode, when the potential is found and expU is given, *expU = std::exp(s.U).
// `constants`, when given, are those of the run's parameters (StepConstantsOf).
SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast,
                              double* expU = nullptr, const StepConstants* constants = nullptr);

enum class StepOutcome { kStepped, kRangeLimit };

// One Euler step of length dt: potential search (on a range limit returns
// kRangeLimit and changes nothing else), rates, the four concentrations with
// the low-sodium test after na, the osmotic balance, t. The fast mode makes
// the rates and the update with EulerUpdateInPlainDoubles where it can; the
// literal mode always with checked arithmetic.
StepOutcome EulerStep(RunState& run, PotentialSearchMode mode = PotentialSearchMode::kFast);
// The same with the constants of the run's parameters (StepConstantsOf)
// formed once by the caller: the driver, whose parameters never change.
StepOutcome EulerStep(RunState& run, const StepConstants& constants,
                      PotentialSearchMode mode = PotentialSearchMode::kFast);

// What EulerStep does after the potential search (rates, update, low-sodium
// test), in plain doubles, for expU = std::exp(s.U) and the constants of s's
// parameters (StepConstantsOf): true and the same state, bit for bit, where
// no checked operation of EulerStep would fault; false and the state
// unchanged elsewhere (the checked step then raises the fault). isa: the
// instruction set of its code (the same results in each); kAvx2 only where
// BestInstructionSet() gives it.
bool EulerUpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants,
                               InstructionSet isa = BestInstructionSet());

}  // namespace cell
