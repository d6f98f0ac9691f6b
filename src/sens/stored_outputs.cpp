/*
 * Reads the outputs of a study out of the sweep store. ReadStudyOutputs first works out through
 * PartsFor which record values and flux cells must be loaded, then visits the stored points once
 * and fills a table indexed by output and run. OutputValue decides what counts as a value, and
 * OutputTime builds on it, so a time is reported only where there is a value. An empty entry is
 * how a run without a value reaches the index computation.
 */
#include "sens/stored_outputs.h"

#include <algorithm>
#include <cmath>

#include "base/quantity_names.h"
#include "run/simulate.h"

namespace cell::sens {

namespace {

// The position of the quantity among a record's values (kRecordValueNames),
// found by its name.
std::size_t RecordValueIndex(StateQuantity q) {
  // The enumerator's number is used as a position in kRecordQuantities, so the two must stay in
  // the same order.
  const std::string_view name = kRecordQuantities[static_cast<std::size_t>(q)].name;
  return static_cast<std::size_t>(std::find(kRecordValueNames.begin(), kRecordValueNames.end(), name) -
                                  kRecordValueNames.begin());
}

double StateValue(StateQuantity q, const sweep::StoredRecord& r) { return sweep::RecordValue(r, RecordValueIndex(q)); }

// What of the time courses and the fluxes the outputs need.
sweep::SweepStore::PointParts PartsFor(const std::vector<OutputSpec>& outputs) {
  // Only record and flux outputs ask for anything here; the other kinds are read from the run's
  // result or its steady state.
  sweep::SweepStore::PointParts parts;
  for (const OutputSpec& o : outputs) {
    if (o.kind == OutputSpec::Kind::kRecord) parts.recordValues.push_back(RecordValueIndex(o.quantity));
    if (o.kind == OutputSpec::Kind::kFlux) parts.fluxCells.push_back({o.table, o.ion, o.pathway});
  }
  return parts;
}

// A steady-state output: the value where a steady state was found (the
// relaxation time where it is stable), whatever became of the run.
std::optional<double> SteadyValue(const OutputSpec& output, const sweep::PointRun& run) {
  if (!run.steady || run.steady->outcome != sweep::SteadyOutcome::kSteady) return std::nullopt;
  // The position just past the stored values means the relaxation time: with 3 values, 0 to 2 read
  // the list and 3 falls through.
  if (output.steadyValue < run.steady->values.size()) return run.steady->values[output.steadyValue];
  return run.steady->slowestRelaxationTime;
}

}  // namespace

std::optional<double> OutputValue(const OutputSpec& output, const sweep::PointRun& run) {
  const sweep::PointResult& r = run.result;
  // Must come before the outcome test, because a run that faulted can still have a steady state.
  if (output.kind == OutputSpec::Kind::kSteady) return SteadyValue(output, run);
  if (r.outcome == sweep::Outcome::kFault || r.outcome == sweep::Outcome::kRangeLimit) return std::nullopt;
  std::optional<double> value;
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
      // Packs the end state into a record so that final and recorded quantities share one lookup
      // by name. The order of the values must follow StoredRecord; the zeros fill the places for
      // which nothing is taken from the result.
      value = StateValue(output.quantity, {r.t, r.U, r.na, r.k, r.l, r.cl, r.VA, r.z, 0, 0, 0, 0});
      break;
    case OutputSpec::Kind::kOsor: value = r.osor; break;
    case OutputSpec::Kind::kLowSodiumTime: value = r.tLow; break;
    case OutputSpec::Kind::kRecord:
      if (output.atTime) {
        // The record at that protocol time (a record's time is a sum of steps, so compared in steps).
        for (const sweep::StoredRecord& record : run.records) {
          // Ten additions of 0.1 give slightly less than 1, so comparing times directly would miss
          // the record; dividing by the step and rounding gives 10. If several records round to
          // the same step, the last one counts.
          if (std::lround(record.t / kStepLength) == output.step) value = StateValue(output.quantity, record);
        }
      } else if (output.record >= 0 && static_cast<std::size_t>(output.record) < run.records.size()) {
        value = StateValue(output.quantity, run.records[static_cast<std::size_t>(output.record)]);
      }
      break;
    case OutputSpec::Kind::kFlux:
      if (run.hasFluxes) value = run.fluxes[output.table][output.ion][output.pathway];
      break;
    case OutputSpec::Kind::kSteady: break;  // above
  }
  // An infinite or NaN output becomes a missing value, so it cannot spread through the means and
  // variances of the analysis.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> OutputTime(const OutputSpec& output, const sweep::PointRun& run) {
  // Besides tying times to values, this guarantees that the record index used below is in range.
  if (!OutputValue(output, run)) return std::nullopt;
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
    case OutputSpec::Kind::kOsor:
    case OutputSpec::Kind::kFlux: return run.result.t;
    case OutputSpec::Kind::kRecord:
      // Computed from the step and not read from the record, so rounding in the summed times
      // cannot make the span of the runs look wider than a point.
      if (output.atTime) return static_cast<double>(output.step) * kStepLength;
      return run.records[static_cast<std::size_t>(output.record)].t;
    case OutputSpec::Kind::kLowSodiumTime: return std::nullopt;
    case OutputSpec::Kind::kSteady: return std::nullopt;  // the state a run tends to, at no time
  }
  return std::nullopt;
}

std::vector<std::vector<std::optional<double>>> ReadStudyOutputs(const sweep::SweepStore& store,
                                                                 const Study& study,
                                                                 const std::vector<OutputSpec>& outputs,
                                                                 std::vector<std::optional<TimeSpan>>* times) {
  const std::uint64_t total = RunCount(study);
  // Starts with every entry empty, which is what a run the store does not hold keeps.
  std::vector<std::vector<std::optional<double>>> values(outputs.size(), std::vector<std::optional<double>>(total));
  if (times) times->assign(outputs.size(), std::nullopt);
  const auto take = [&](const sweep::PointRun& run) {
    // The table has one column per run of the study; a larger point number would write past its
    // end.
    if (run.point >= total) return;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
      values[o][run.point] = OutputValue(outputs[o], run);
      if (!times) continue;
      if (const std::optional<double> t = OutputTime(outputs[o], run)) {
        std::optional<TimeSpan>& span = (*times)[o];
        // Times 20, 10 and 30 give the spans 20 to 20, 10 to 20 and 10 to 30.
        span = span ? TimeSpan{std::min(span->first, *t), std::max(span->last, *t)} : TimeSpan{*t, *t};
      }
    }
  };
  store.ForEachPoint(PartsFor(outputs), take);
  return values;
}

}  // namespace cell::sens
