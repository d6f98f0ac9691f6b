/*
 * Finds a cell's steady state and reports how it was found or why not. Newton's method is tried
 * from the initial state first; if that fails, an Euler run advances in rounds and each round's
 * end is the next starting point. A solution gets its state, stability and fluxes filled in, and
 * is then rejected if an ion has practically vanished. Bad set-up throws, while a failed search
 * returns found = false with a reason.
 */
#include "steady/steady_state.h"

#include <cstdio>

#include "base/faults.h"
#include "run/report_writer.h"
#include "steady/newton.h"

namespace cell::steady {

namespace {

// A comma goes in where the digits left are a multiple of 3: in 50000 that is before the third
// digit, giving 50,000.
std::string Count(long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// An ion is taken to run out when its steady concentration is below this
// fraction of its initial one.
constexpr double kRunOutFraction = 1e-12;

SteadyState FindBalance(const Parameters& p, const SteadySettings& settings);

// A steady state found where an ion that the cell held at the start has
// all but gone (a leak that no pump or cotransporter makes up for) is the
// limit of a run that never settles: no steady state, said so.
void RejectRunOut(SteadyState& out, const ModelState& initial) {
  if (!out.found) return;
  // Both arrays must follow the order of kIonNames, which is indexed with the same number below.
  const double before[4] = {initial.na.v, initial.k.v, initial.l.v, initial.cl.v};
  const double after[4] = {out.state.na.v, out.state.k.v, out.state.l.v, out.state.cl.v};
  for (std::size_t ion = 0; ion < 4; ++ion) {
    // An ion absent at the start cannot run out, so 0 is passed over. From 140 mmol/l the limit is
    // 1.4e-10.
    if (before[ion] > 0.0 && after[ion] < kRunOutFraction * before[ion]) {
      char text[256];
      std::snprintf(text, sizeof text,
                    "%s runs out: its concentration falls towards 0 (%.3g mmol/l where the equations balance, from "
                    "%.6g at the start) and a run never settles",
                    std::string(kIonNames[ion]).c_str(), after[ion], before[ion]);
      // Only the verdict and the reason change; the state and stability stay filled in, so callers
      // must test found first.
      out.found = false;
      out.failure = text;
      return;
    }
  }
}

}  // namespace

ModelState InitialState(const Parameters& p) {
  Simulation run(p);
  // A simulation that has ended before its first step failed in its set-up.
  if (run.Ended()) {
    const Result r = run.Finish();
    if (r.outcome == Outcome::kRangeLimit) {
      throw SteadyError("no potential in -6.5..0.2 balances the current of the initial state");
    }
    throw SteadyError("the initial state cannot be set up: " + r.explanation);
  }
  const ModelState& s = run.State();
  // Written as a negated conjunction so that NaN, which fails each comparison, is rejected as
  // well.
  if (!(s.na.v >= 0.0 && s.k.v >= 0.0 && s.l.v >= 0.0 && s.cl.v >= 0.0 && s.VA.v > 0.0)) {
    throw SteadyError("bad initial data: an initial concentration is negative or the volume is not positive");
  }
  return s;
}

Record RecordOf(const ModelState& s) {
  Record r;
  r.t = s.t.v;
  r.U = s.U.v;
  r.na = s.na.v, r.k = s.k.v, r.l = s.l.v, r.cl = s.cl.v;
  r.VA = s.VA.v;
  r.z = s.z.v;
  r.prna = s.prna.v, r.prk = s.prk.v, r.prl = s.prl.v, r.prcl = s.prcl.v;
  return r;
}

SteadyState SolveCell(CellSystem& system, const Eigen::Vector3d& start, double p, int newtonIterations) {
  SteadyState out;
  NewtonSettings settings;
  settings.nonNegative = true;
  settings.maxIterations = newtonIterations;
  const NewtonOutcome solved = SolveNewton(system, start, p, settings);
  out.iterations = solved.iterations;
  out.evaluations = solved.evaluations;
  out.residual = solved.residual;
  if (!solved.converged) {
    out.failure = solved.failure;
    return out;
  }
  out.found = true;
  out.state = system.StateAt(solved.y, p);
  out.amounts = AmountsOf(out.state);
  // Puts back the exact unknowns Newton's method ended on, in place of those recomputed from the
  // state's concentrations, which may differ by rounding.
  out.amounts.y = solved.y;
  // Fy is the derivative of the residual; the rate factor scales it to the Jacobian of the
  // dynamics, whose eigenvalues are rates in time. The evaluation already belongs to the solution,
  // so none is repeated.
  out.stability = AnalyseStability(solved.at.rateFactor * solved.at.Fy, kStepLength);
  try {
    out.fluxes = ClosingFluxes(out.state);
  } catch (const Fault&) {
    // A cell of the report that faults stays 0; the state is still steady.
  }
  return out;
}

SteadyState FindSteadyState(const Parameters& p, const SteadySettings& settings) {
  SteadyState out = FindBalance(p, settings);
  // Applied after the search so that it covers a solution from the first try as well as one from a
  // later round.
  RejectRunOut(out, InitialState(p));
  return out;
}

namespace {

SteadyState FindBalance(const Parameters& p, const SteadySettings& settings) {
  const ModelState initial = InitialState(p);
  const Amounts start = AmountsOf(initial);
  CellSystem system(initial, start.charge);
  SteadyState out = SolveCell(system, start.y, 0.0, settings.newtonIterations);
  if (out.found) return out;
  const std::string first = out.failure;
  int evaluations = out.evaluations;

  // A run from the initial state, and further tries from where it gets to.
  Simulation run(p);
  // The run goes on from round to round and is not restarted: the defaults allow 25 rounds of 2000
  // steps, 50,000 in all.
  long steps = 0;
  std::string last = first;
  for (int round = 0; round < settings.settleRounds; ++round) {
    for (long i = 0; i < settings.settleSteps && run.Step(); ++i) ++steps;
    // Checked before the next try, so that Newton's method is not started from a run that has
    // stopped.
    if (run.Ended()) {
      const Result r = run.Finish();
      // Clears what the failed try left, such as its residual, and keeps just the evaluations
      // summed over the tries and the reason.
      out = SteadyState{};
      out.evaluations = evaluations;
      out.failure = "Newton's method did not converge from the initial state (" + first + "), and the run from it " +
                    (r.outcome == Outcome::kRangeLimit
                         ? "reached a state where no potential in -6.5..0.2 balances the current"
                         : "stopped: " + r.explanation) +
                    " after " + Count(steps) + " steps";
      return out;
    }
    Amounts reached = AmountsOf(run.State());
    out = SolveCell(system, reached.y, 0.0, settings.newtonIterations);
    // Summed by hand because SolveCell returns the count of one try: 12 and then 30 give 42. The
    // iterations stay those of the successful try.
    evaluations += out.evaluations;
    if (out.found) {
      out.evaluations = evaluations;
      out.settledSteps = steps;
      return out;
    }
    last = out.failure;
  }
  out = SteadyState{};
  out.evaluations = evaluations;
  out.failure = "Newton's method did not converge from the initial state nor from the states of a run of " +
                Count(steps) + " steps: " + last;
  return out;
}

}  // namespace

}  // namespace cell::steady
