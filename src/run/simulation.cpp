#include "run/simulation.h"

#include "model/euler_update.h"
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

SearchOutcome SearchIn(RunState& run, PotentialSearchMode mode, InstructionSet isa, double* expU,
                       const StepConstants* constants) {
  ModelState& s = run.model;
  const Real previousUpper = s.ukon;  // where the fast search looks first
  s.unach = -6.5;
  s.ukon = 0.2;
  SearchOutcome outcome = SearchOutcome::kRangeLimit;
  if (mode != PotentialSearchMode::kLiteral) {
    outcome = FastPotentialSearch(s, run.rootFinder, previousUpper, constants, expU, isa);
  } else if (ScanBracket(s, run.rootFinder) == ScanOutcome::kBracketed) {
    SolvePotential(s, run.rootFinder);
    outcome = SearchOutcome::kPotentialFound;
  }
  if (outcome == SearchOutcome::kRangeLimit) {
    s.rangeFlag = true;
    WriteRangeLimit(s, run.files);
  }
  return outcome;
}

}  // namespace

SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode, double* expU, const StepConstants* constants) {
  return SearchIn(run, mode, InstructionSetOf(mode), expU, constants);
}

StepOutcome EulerStep(RunState& run, const StepConstants& constants, PotentialSearchMode mode) {
  ModelState& s = run.model;
  double expU = 0.0;  // e^U, from the fast search
  const InstructionSet isa = InstructionSetOf(mode);
  if (SearchIn(run, mode, isa, &expU, &constants) == SearchOutcome::kRangeLimit) return StepOutcome::kRangeLimit;
  if (mode != PotentialSearchMode::kLiteral && EulerUpdateInPlainDoubles(s, expU, constants, isa)) {
    return StepOutcome::kStepped;
  }
  ComputeRates(s);
  // The low-sodium test sits between the sodium update and the others: it
  // keeps the time at the start of the step (t advances last) and the
  // sodium reached. EulerUpdateInPlainDoubles, which makes the same step
  // where no operation can fault, tests at the same point.
  const CheckedCell c = CheckedCellOf(s);
  EulerUpdate(s, s.dt, s, c.pre.externalForAV, s.A, [&s] { NoteLowSodium(s); });
  return StepOutcome::kStepped;
}

StepOutcome EulerStep(RunState& run, PotentialSearchMode mode) {
  return EulerStep(run, StepConstantsOf(run.model), mode);
}

namespace {

// EulerUpdateInPlainDoubles, in the instruction set of its caller.
[[gnu::always_inline]] inline bool UpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants) {
  RateValues rates;
  if (!FormRatesInPlainDoubles(s, expU, constants, rates)) return false;
  // The update of EulerStep in plain doubles; an overflow shows as a value
  // that is not finite, and AV is tested before it divides. A rate that is
  // not finite makes its concentration so (x + dt*rate is finite only if
  // dt*rate is, and then the rate is), and a concentration that is not
  // finite makes AV so (a difference of doubles is finite only if both are),
  // so AV checks the four concentrations and the rates too. x - x is 0 for a
  // finite x and NaN otherwise: the sum of those is finite only if every
  // value is.
  EulerValues<double> x{s.na.v, s.k.v, s.l.v, s.cl.v, 0.0, 0.0, s.t.v};
  if (!EulerUpdate(x, s.dt.v, rates, constants.products.externalForAV, s.A.v, [] {})) return false;
  if (!std::isfinite((x.AV - x.AV) + (x.VA - x.VA) + (x.t - x.t))) return false;
  s.prna = rates.prna;
  s.prk = rates.prk;
  s.prl = rates.prl;
  s.prcl = rates.prcl;
  s.z = rates.z;
  s.na = x.na;
  NoteLowSodium(s);
  s.k = x.k;
  s.l = x.l;
  s.cl = x.cl;
  s.AV = x.AV;
  s.VA = x.VA;
  s.t = x.t;
  return true;
}

// The update compiled for each instruction set (instruction_set.h).
CELL_FOR_AVX2 bool UpdateForAvx2(ModelState& s, double expU, const StepConstants& constants) {
  return UpdateInPlainDoubles(s, expU, constants);
}
CELL_FOR_BASELINE bool UpdateForBaseline(ModelState& s, double expU, const StepConstants& constants) {
  return UpdateInPlainDoubles(s, expU, constants);
}

}  // namespace

bool EulerUpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants, InstructionSet isa) {
  if (isa == InstructionSet::kAvx2) return UpdateForAvx2(s, expU, constants);
  return UpdateForBaseline(s, expU, constants);
}

}  // namespace cell
