#include "sweep/point_run.h"

#include "base/shortest_text.h"
#include "run/report_writer.h"
#include "run/simulation.h"
#include "sweep/parameter_file.h"

namespace cell::sweep {

namespace {

ParameterSet ParametersOfPoint(const ParameterSet& base, const PointSource& source,
                               const std::vector<VariedParameter>& varied, std::uint64_t point) {
  ParameterSet p = base;
  source.Values(point, p.values);
  std::string note = "[point " + std::to_string(point);
  bool first = true;
  for (const VariedParameter& v : varied) {
    note += (first ? ": " : " ") + std::string(kParameters[v.parameter].name) + "=" + ShortestText(p.values[v.parameter]);
    first = false;
  }
  note += "]";
  p.title = base.title.empty() ? note : base.title + " " + note;
  return p;
}

}  // namespace

ParameterSet PointParameterSet(const ParameterSet& base, const PointSource& source, std::uint64_t point) {
  return ParametersOfPoint(base, source, source.Identity().varied, point);
}

PointRun RunPoint(const ParameterSet& base, const PointSource& source, std::uint64_t point, std::string* datap,
                  std::string* resp) {
  return RunPoint(base, source, source.Identity().varied, point, datap, resp);
}

PointRun RunPoint(const ParameterSet& base, const PointSource& source, const std::vector<VariedParameter>& varied,
                  std::uint64_t point, std::string* datap, std::string* resp) {
  PointRun out;
  out.point = point;
  const ParameterSet parameters = ParametersOfPoint(base, source, varied, point);
  out.values = parameters.values;
  const std::string text = ParameterFileText(parameters);
  std::string result;
  RunState run;
  const RunOutcome outcome = RunSimulationOnBytes(run, text, result);
  out.result = SummarizeRun(run, outcome);
  const ModelState& s = run.model;
  out.records.reserve(static_cast<std::size_t>(out.result.records));
  for (int r = 0; r < out.result.records; ++r) {
    const HistoryRow& h = s.History[static_cast<std::size_t>(r)];
    out.records.push_back({h.t.v, h.U.v * potentialScale, h.na.v, h.k.v, h.l.v, h.cl.v, h.VA.v * 1000.0, h.z.v,
                           h.prna.v, h.prk.v, h.prl.v, h.prcl.v});
  }
  if (out.result.outcome != Outcome::kFault) {
    out.hasFluxes = true;
    out.fluxes = ClosingFluxes(s);
  }
  if (datap != nullptr) *datap = text;
  if (resp != nullptr) *resp = std::move(result);
  return out;
}

}  // namespace cell::sweep
