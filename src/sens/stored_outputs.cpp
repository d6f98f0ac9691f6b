#include "sens/stored_outputs.h"

#include <algorithm>
#include <cmath>

namespace cell::sens {

namespace {

double StateValue(StateQuantity q, const sweep::StoredRecord& r) {
  switch (q) {
    case StateQuantity::kU: return r.U;
    case StateQuantity::kNa: return r.na;
    case StateQuantity::kK: return r.k;
    case StateQuantity::kL: return r.l;
    case StateQuantity::kCl: return r.cl;
    case StateQuantity::kVA: return r.VA;
    case StateQuantity::kPrna: return r.prna;
    case StateQuantity::kPrk: return r.prk;
    case StateQuantity::kPrl: return r.prl;
    case StateQuantity::kPrcl: return r.prcl;
  }
  return 0.0;
}

bool NeedsDetail(const OutputSpec& output) {
  return output.kind == OutputSpec::Kind::kRecord || output.kind == OutputSpec::Kind::kFlux;
}

}  // namespace

std::optional<double> OutputValue(const OutputSpec& output, const sweep::PointRun& run) {
  const sweep::PointResult& r = run.result;
  if (r.outcome == sweep::Outcome::kFault || r.outcome == sweep::Outcome::kRangeLimit) return std::nullopt;
  std::optional<double> value;
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
      value = StateValue(output.quantity, {r.t, r.U, r.na, r.k, r.l, r.cl, r.VA, r.z, 0, 0, 0, 0});
      break;
    case OutputSpec::Kind::kOsor: value = r.osor; break;
    case OutputSpec::Kind::kLowSodiumTime: value = r.tLow; break;
    case OutputSpec::Kind::kRecord:
      if (output.atTime) {
        // The record at that protocol time (a record's time is a sum of steps, so compared in steps).
        for (const sweep::StoredRecord& record : run.records) {
          if (std::lround(record.t / kStepLength) == output.step) value = StateValue(output.quantity, record);
        }
      } else if (output.record >= 0 && static_cast<std::size_t>(output.record) < run.records.size()) {
        value = StateValue(output.quantity, run.records[static_cast<std::size_t>(output.record)]);
      }
      break;
    case OutputSpec::Kind::kFlux:
      if (run.hasFluxes) value = run.fluxes[output.table][output.ion][output.pathway];
      break;
  }
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<double> OutputTime(const OutputSpec& output, const sweep::PointRun& run) {
  if (!OutputValue(output, run)) return std::nullopt;
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
    case OutputSpec::Kind::kOsor:
    case OutputSpec::Kind::kFlux: return run.result.t;
    case OutputSpec::Kind::kRecord:
      if (output.atTime) return static_cast<double>(output.step) * kStepLength;
      return run.records[static_cast<std::size_t>(output.record)].t;
    case OutputSpec::Kind::kLowSodiumTime: return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::vector<std::optional<double>>> ReadStudyOutputs(const sweep::SweepStore& store,
                                                                 const Study& study,
                                                                 const std::vector<OutputSpec>& outputs,
                                                                 std::vector<std::optional<TimeSpan>>* times) {
  const std::uint64_t total = RunCount(study);
  std::vector<std::vector<std::optional<double>>> values(outputs.size(), std::vector<std::optional<double>>(total));
  if (times) times->assign(outputs.size(), std::nullopt);
  const bool detail = std::any_of(outputs.begin(), outputs.end(), NeedsDetail);
  const auto take = [&](const sweep::PointRun& run) {
    if (run.point >= total) return;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
      values[o][run.point] = OutputValue(outputs[o], run);
      if (!times) continue;
      if (const std::optional<double> t = OutputTime(outputs[o], run)) {
        std::optional<TimeSpan>& span = (*times)[o];
        span = span ? TimeSpan{std::min(span->first, *t), std::max(span->last, *t)} : TimeSpan{*t, *t};
      }
    }
  };
  if (!detail) {
    store.ForEachPointResult(take);
  } else {
    for (std::uint64_t p = 0; p < total; ++p) {
      if (const std::optional<sweep::PointRun> run = store.ReadPoint(p)) take(*run);
    }
  }
  return values;
}

}  // namespace cell::sens
