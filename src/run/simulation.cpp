#include "run/simulation.h"

#include "model/euler_update.h"
#include "model/plain_update.h"
#include "model/rates.h"
#include "run/table_writer.h"
#include "solver/fast_potential_search.h"
#include "solver/potential_solver.h"
#include "solver/scan_bracket.h"

namespace cell {

namespace {

// The instruction set of the fast mode's code (the same results in each).
InstructionSet InstructionSetOf(PotentialSearchMode mode) {
  return mode == PotentialSearchMode::kFastBaseline ? InstructionSet::kBaseline : BestInstructionSet();
}

// The range limit of a search: the flag and the three lines.
[[gnu::noinline]] void NoteRangeLimit(RunState& run) {
  run.model.rangeFlag = true;
  WriteRangeLimit(run.model, run.files);
}

[[gnu::noinline]] SearchOutcome SearchIn(RunState& run, PotentialSearchMode mode, InstructionSet isa, double* expU,
                       const StepConstants* constants) {
  ModelState& s = run.model;
  const Real previousUpper = StartDriverScan(s);
  SearchOutcome outcome = SearchOutcome::kRangeLimit;
  if (mode != PotentialSearchMode::kLiteral) {
    outcome = FastPotentialSearch(s, run.rootFinder, previousUpper, constants, expU, isa);
  } else if (ScanBracket(s, run.rootFinder) == ScanOutcome::kBracketed) {
    SolvePotential(s, run.rootFinder);
    outcome = SearchOutcome::kPotentialFound;
  }
  if (outcome == SearchOutcome::kRangeLimit) NoteRangeLimit(run);
  return outcome;
}

}  // namespace

SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode, double* expU, const StepConstants* constants) {
  return SearchIn(run, mode, InstructionSetOf(mode), expU, constants);
}

namespace {

// The rates and the update in checked arithmetic, after the potential search.
// The low-sodium test sits between the sodium update and the others: it
// keeps the time at the start of the step (t advances last) and the sodium
// reached. PlainEulerUpdate, which makes the same step where no operation can
// fault, tests at the same point. Out of line: the fast step needs no frame
// for it.
[[gnu::noinline]] void CheckedUpdate(ModelState& s) {
  ComputeRates(s);
  const CheckedCell c = CheckedCellOf(s);
  EulerUpdate(s, s.dt, s, c.pre.externalForAV, s.A, [&s] { NoteLowSodium(s); });
}

}  // namespace

StepOutcome EulerStep(RunState& run, const StepConstants& constants, PotentialSearchMode mode) {
  ModelState& s = run.model;
  if (mode == PotentialSearchMode::kLiteral) {
    if (SearchIn(run, mode, InstructionSet::kBaseline, nullptr, &constants) == SearchOutcome::kRangeLimit) {
      return StepOutcome::kRangeLimit;
    }
  } else {
    // The search and the plain update in one (FastEulerStep).
    const FastStepOutcome outcome = FastEulerStep(s, run.rootFinder, constants, InstructionSetOf(mode));
    if (outcome == FastStepOutcome::kStepped) return StepOutcome::kStepped;
    if (outcome == FastStepOutcome::kRangeLimit) {
      NoteRangeLimit(run);
      return StepOutcome::kRangeLimit;
    }
  }
  CheckedUpdate(s);
  return StepOutcome::kStepped;
}

StepOutcome EulerStep(RunState& run, PotentialSearchMode mode) {
  return EulerStep(run, StepConstantsOf(run.model), mode);
}

namespace {

// The update compiled for each instruction set (instruction_set.h).
CELL_FOR_AVX2 bool UpdateForAvx2(ModelState& s, double expU, const StepConstants& constants) {
  return PlainEulerUpdate(s, expU, constants);
}
CELL_FOR_BASELINE bool UpdateForBaseline(ModelState& s, double expU, const StepConstants& constants) {
  return PlainEulerUpdate(s, expU, constants);
}

}  // namespace

bool EulerUpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants, InstructionSet isa) {
  if (isa == InstructionSet::kAvx2) return UpdateForAvx2(s, expU, constants);
  return UpdateForBaseline(s, expU, constants);
}

}  // namespace cell
