#include "run/simulation.h"

#include "model/rates.h"
#include "run/table_writer.h"
#include "solver/fast_potential_search.h"
#include "solver/potential_solver.h"
#include "solver/scan_bracket.h"

namespace cell {

namespace {

void NoteLowSodium(ModelState& s);  // after the sodium update of a step

}  // namespace

SearchOutcome PotentialSearch(RunState& run, PotentialSearchMode mode, double* expU, const StepConstants* constants) {
  ModelState& s = run.model;
  const Real previousUpper = s.ukon;  // where the fast search looks first
  s.unach = -6.5;
  s.ukon = 0.2;
  SearchOutcome outcome = SearchOutcome::kRangeLimit;
  if (mode == PotentialSearchMode::kFast) {
    outcome = FastPotentialSearch(s, run.rootFinder, previousUpper, constants, expU);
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

StepOutcome EulerStep(RunState& run, const StepConstants& constants, PotentialSearchMode mode) {
  ModelState& s = run.model;
  double expU = 0.0;  // e^U, from the fast search
  if (PotentialSearch(run, mode, &expU, &constants) == SearchOutcome::kRangeLimit) return StepOutcome::kRangeLimit;
  if (mode == PotentialSearchMode::kFast && EulerUpdateInPlainDoubles(s, expU, constants)) return StepOutcome::kStepped;
  ComputeRates(s);
  s.na = s.na + s.dt * s.prna;
  NoteLowSodium(s);
  // The low-sodium test sits between the sodium update and the others: it
  // keeps the time at the start of the step (t advances last) and the
  // sodium reached. EulerUpdateInPlainDoubles, which makes the same step
  // where no operation can fault, tests at the same point.
  s.k = s.k + s.dt * s.prk;
  s.l = s.l + s.dt * s.prl;
  s.cl = s.cl + s.dt * s.prcl;
  s.AV = s.k0 + s.na0 + s.cl0 + s.l0 + s.B0 - s.k - s.na - s.cl - s.l;
  s.VA = s.A / s.AV;
  s.t = s.t + s.dt;
  return StepOutcome::kStepped;
}

namespace {

constexpr double kLowSodium = 0.01;

void NoteLowSodium(ModelState& s) {
  if (s.na <= kLowSodium && s.lowNaFlag == 0) {
    s.lowNaFlag = 1;
    s.tLow = s.t;
    s.naLow = s.na;
  }
}

}  // namespace

StepOutcome EulerStep(RunState& run, PotentialSearchMode mode) {
  return EulerStep(run, StepConstantsOf(run.model), mode);
}

bool EulerUpdateInPlainDoubles(ModelState& s, double expU, const StepConstants& constants) {
  RateValues rates;
  if (!FormRatesInPlainDoubles(s, expU, constants, rates)) return false;
  // The update of EulerStep, operation by operation; an overflow shows as a
  // value that is not finite, and AV is tested before it divides. A rate
  // that is not finite makes its concentration so (x + dt*rate is finite only
  // if dt*rate is, and then the rate is), and a concentration that is not
  // finite makes AV so (a difference of doubles is finite only if both are),
  // so AV checks the four concentrations and the rates too. x - x is 0 for a
  // finite x and NaN otherwise: the sum of those is finite only if every
  // value is.
  const double dt = s.dt.v;
  const double na = s.na.v + dt * rates.prna;
  const double k = s.k.v + dt * rates.prk;
  const double l = s.l.v + dt * rates.prl;
  const double cl = s.cl.v + dt * rates.prcl;
  const double AV = constants.externalForAV - k - na - cl - l;
  if (AV == 0.0) return false;
  const double VA = s.A.v / AV;
  const double t = s.t.v + dt;
  if (!std::isfinite((AV - AV) + (VA - VA) + (t - t))) return false;
  s.prna = rates.prna;
  s.prk = rates.prk;
  s.prl = rates.prl;
  s.prcl = rates.prcl;
  s.z = rates.z;
  s.na = na;
  NoteLowSodium(s);
  s.k = k;
  s.l = l;
  s.cl = cl;
  s.AV = AV;
  s.VA = VA;
  s.t = t;
  return true;
}

}  // namespace cell
