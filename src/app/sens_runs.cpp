/*
 * Turns stored runs into the table a sensitivity analysis reads: one row for each output, one
 * column for each run, empty where a run gives no usable value. ReadStudyOutputs picks the way to
 * read the store from the outputs asked for and passes each run it gets to OutputValue, which
 * selects the number.
 */
#include "app/sens_runs.h"

#include <algorithm>
#include <cmath>

namespace cell::app {

namespace {

double StateValue(sens::StateQuantity q, const sweep::StoredRecord& r) {
  switch (q) {
    case sens::StateQuantity::kU: return r.U;
    case sens::StateQuantity::kNa: return r.na;
    case sens::StateQuantity::kK: return r.k;
    case sens::StateQuantity::kL: return r.l;
    case sens::StateQuantity::kCl: return r.cl;
    case sens::StateQuantity::kVA: return r.VA;
    case sens::StateQuantity::kPrna: return r.prna;
    case sens::StateQuantity::kPrk: return r.prk;
    case sens::StateQuantity::kPrl: return r.prl;
    case sens::StateQuantity::kPrcl: return r.prcl;
  }
  return 0.0;
}

// True for outputs taken from a run's records or flux tables; one such output makes
// ReadStudyOutputs read point by point.
bool NeedsDetail(const sens::OutputSpec& output) {
  return output.kind == sens::OutputSpec::Kind::kRecord || output.kind == sens::OutputSpec::Kind::kFlux;
}

}  // namespace

std::optional<double> OutputValue(const sens::OutputSpec& output, const sweep::PointRun& run) {
  const sweep::PointResult& r = run.result;
  // Such a run gives no value for any output, even where its result holds numbers.
  if (r.outcome == sweep::Outcome::kFault || r.outcome == sweep::Outcome::kRangeLimit) return std::nullopt;
  std::optional<double> value;
  switch (output.kind) {
    case sens::OutputSpec::Kind::kFinal:
      // The end state is put into the form of a record, so that StateValue serves both final
      // values and recorded ones.
      value = StateValue(output.quantity, {r.t, r.U, r.na, r.k, r.l, r.cl, r.VA, r.z, 0, 0, 0, 0});
      break;
    case sens::OutputSpec::Kind::kOsor: value = r.osor; break;
    case sens::OutputSpec::Kind::kLowSodiumTime: value = r.tLow; break;
    case sens::OutputSpec::Kind::kRecord:
      // The cast turns a negative index into a huge one, so this one comparison refuses both ends.
      if (static_cast<std::size_t>(output.record) < run.records.size()) {
        value = StateValue(output.quantity, run.records[static_cast<std::size_t>(output.record)]);
      }
      break;
    case sens::OutputSpec::Kind::kFlux:
      if (run.hasFluxes) value = run.fluxes[output.table][output.ion][output.pathway];
      break;
  }
  // An infinity or NaN counts as no value, so callers get either a finite number or nothing.
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::vector<std::vector<std::optional<double>>> ReadStudyOutputs(const sweep::SweepStore& store,
                                                                 const sens::Study& study,
                                                                 const std::vector<sens::OutputSpec>& outputs) {
  const std::uint64_t total = sens::RunCount(study);
  // Every cell starts empty, and a run the store does not deliver stays that way.
  std::vector<std::vector<std::optional<double>>> values(outputs.size(), std::vector<std::optional<double>>(total));
  const bool detail = std::any_of(outputs.begin(), outputs.end(), NeedsDetail);
  const auto take = [&](const sweep::PointRun& run) {
    // `run.point` is the column, so the order in which the store delivers runs does not matter; a
    // point past the study's runs would index outside the rows.
    if (run.point >= total) return;
    for (std::size_t o = 0; o < outputs.size(); ++o) values[o][run.point] = OutputValue(outputs[o], run);
  };
  if (!detail) {
    store.ForEachPointResult(take);
  } else {
    for (std::uint64_t p = 0; p < total; ++p) {
      // A point that cannot be had is skipped and its column stays empty.
      if (const std::optional<sweep::PointRun> run = store.ReadPoint(p)) take(*run);
    }
  }
  return values;
}

}  // namespace cell::app
