#include "app/sens_runs.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "model/model_state.h"
#include "model/parameters.h"
#include "run/simulation.h"
#include "sweep/parameter_file.h"

namespace cell::app {

namespace {

double StateValue(sens::StateQuantity q, const StoredRecord& r) {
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

PointRun RunOne(const sweep::ParameterSet& parameters) {
  const std::string datap = sweep::ParameterFileText(parameters);
  std::string resp;
  RunState state;
  const RunOutcome outcome = RunSimulationOnBytes(state, datap, resp);
  PointRun run;
  run.result = sweep::SummarizeRun(state, outcome);
  const ModelState& s = state.model;
  for (int r = 0; r < run.result.records && r < static_cast<int>(s.History.size()); ++r) {
    const HistoryRow& h = s.History[static_cast<std::size_t>(r)];
    run.records.push_back({h.t.v, h.U.v * potentialScale, h.na.v, h.k.v, h.l.v, h.cl.v, h.VA.v * 1000.0, h.z.v,
                           std::nan(""), std::nan(""), std::nan(""), std::nan("")});
  }
  return run;
}

}  // namespace

sweep::ParameterSet StudyRunParameters(const sens::Study& study, const std::vector<std::size_t>& positions,
                                       const sweep::ParameterSet& base, sens::StudyPoints& points, std::uint64_t run) {
  sweep::ParameterSet p = base;
  const std::vector<double> values = points.FactorValues(run);
  for (std::size_t i = 0; i < study.factors.size(); ++i) p.values[positions[i]] = values[i];
  return p;
}

std::optional<double> OutputValue(const sens::OutputSpec& output, const PointRun& run) {
  const sweep::Outcome outcome = run.result.outcome;
  if (outcome == sweep::Outcome::kFault || outcome == sweep::Outcome::kRangeLimit) return std::nullopt;
  const sweep::PointResult& r = run.result;
  std::optional<double> value;
  switch (output.kind) {
    case sens::OutputSpec::Kind::kFinal:
      value = StateValue(output.quantity, {r.t, r.U, r.na, r.k, r.l, r.cl, r.VA, r.z, 0, 0, 0, 0});
      break;
    case sens::OutputSpec::Kind::kOsor: value = r.osor; break;
    case sens::OutputSpec::Kind::kLowSodiumTime: value = r.tLow; break;
    case sens::OutputSpec::Kind::kRecord:
      if (static_cast<std::size_t>(output.record) < run.records.size()) {
        value = StateValue(output.quantity, run.records[static_cast<std::size_t>(output.record)]);
      }
      break;
    case sens::OutputSpec::Kind::kFlux:
      if (run.hasFluxes) value = run.fluxes[output.table][output.ion][output.pathway];
      break;
  }
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::vector<std::vector<std::optional<double>>> RunStudy(const sens::Study& study, const sweep::ParameterSet& base,
                                                         const std::vector<sens::OutputSpec>& outputs,
                                                         unsigned threads, const ProgressReport& progress) {
  std::vector<std::size_t> positions;
  for (const sens::FactorRange& f : study.factors) positions.push_back(*ParameterIndex(f.name));
  const std::uint64_t total = sens::RunCount(study);
  std::vector<std::vector<std::optional<double>>> values(outputs.size(),
                                                         std::vector<std::optional<double>>(total));
  std::atomic<std::uint64_t> next{0}, done{0};
  const auto worker = [&] {
    sens::StudyPoints points(study);
    for (std::uint64_t run = next++; run < total; run = next++) {
      const PointRun result = RunOne(StudyRunParameters(study, positions, base, points, run));
      for (std::size_t o = 0; o < outputs.size(); ++o) values[o][run] = OutputValue(outputs[o], result);
      ++done;
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    while (done.load() < total) {
      progress(done.load(), total);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  progress(total, total);
  return values;
}

}  // namespace cell::app
