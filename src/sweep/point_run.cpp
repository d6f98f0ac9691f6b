/*
 * Runs one point of a sweep in memory and gathers what is stored of it. RunPoint lays the source's
 * values over the base, then either simulates them directly or resolves and runs a protocol. Both
 * branches leave a Result, which is summarized and copied record by record into the PointRun. The
 * two texts and the steady state are made only on request. CheckProtocolForSweep refuses a
 * protocol with too many records, whereas RunPoint cuts the surplus without an error.
 */
#include "sweep/point_run.h"

#include "base/shortest_text.h"
#include "protocol/protocol_run.h"
#include "protocol/run_files.h"
#include "run/simulate.h"
#include "sweep/parameter_file.h"

namespace cell::sweep {

namespace {

ParameterSet ParametersOfPoint(const ParameterSet& base, const PointSource& source,
                               const std::vector<VariedParameter>& varied, std::uint64_t point) {
  ParameterSet p = base;
  // The note below quotes p.values, so the source must have set them first.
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

void CheckProtocolForSweep(const protocol::Protocol& protocol, const ParameterSet& base, const std::string& file) {
  if (protocol.untilSteady) {
    throw protocol::ProtocolError(file + ": a sweep's protocol must end at a time (end at T), not when steady");
  }
  // The count comes from a full run on the base: 11 records pass, 12 are refused.
  const std::size_t records = protocol::RunProtocol(protocol, base, file).result.records.size();
  if (records > kStoredRecordCount) {
    throw protocol::ProtocolError(file + ": the protocol makes " + std::to_string(records) +
                                  " records on the base, and a point keeps " + std::to_string(kStoredRecordCount) +
                                  " (record 0 and 10 more): give a wider record every S");
  }
}

ParameterSet PointParameterSet(const ParameterSet& base, const PointSource& source, std::uint64_t point) {
  return ParametersOfPoint(base, source, source.Identity().varied, point);
}

PointRun RunPoint(const ParameterSet& base, const PointSource& source, std::uint64_t point, std::string* datap,
                  std::string* resp, const protocol::Protocol* protocol, bool steady) {
  // The temporary identity lives until the call returns, so the reference to its varied list stays
  // valid.
  return RunPoint(base, source, source.Identity().varied, point, datap, resp, protocol, steady);
}

PointRun RunPoint(const ParameterSet& base, const PointSource& source, const std::vector<VariedParameter>& varied,
                  std::uint64_t point, std::string* datap, std::string* resp,
                  const protocol::Protocol* protocol, bool steady) {
  PointRun out;
  out.point = point;
  // The title says which point a parameter file is; a run has no use for it.
  ParameterSet parameters;
  if (datap != nullptr) {
    parameters = ParametersOfPoint(base, source, varied, point);
    *datap = ParameterFileText(parameters);
  } else {
    parameters.values = base.values;
    source.Values(point, parameters.values);
  }
  out.values = parameters.values;
  Result result;
  if (protocol != nullptr) {
    const protocol::Schedule schedule = protocol::Resolve(*protocol, parameters, "the protocol");
    protocol::ProtocolResult run = protocol::RunSchedule(schedule);
    if (steady) out.steady = FindSteadyPoint(protocol::ParametersAfter(schedule, run.result.steps));
    // The text is taken before the run's result is moved out and cut, so it can show more records
    // than the point keeps.
    if (resp != nullptr) *resp = protocol::CourseCsv(run);
    result = std::move(run.result);
    // The cut comes before SummarizeResult, so the stored record count equals the number of stored
    // records.
    if (result.records.size() > kStoredRecordCount) result.records.resize(kStoredRecordCount);
  } else {
    SimulateOptions options;
    options.text = resp != nullptr;
    result = Simulate(parameters, options);
    if (resp != nullptr) *resp = std::move(result.respText);
    if (steady) out.steady = FindSteadyPoint(parameters);
  }
  out.result = SummarizeResult(result);
  out.records.reserve(result.records.size());
  for (const Record& r : result.records) {
    const std::array<double, kRecordValueCount> v = RecordValues(r);
    // The braces fill StoredRecord by position: the order of RecordValues must stay that of the
    // fields, from t to prcl.
    out.records.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]});
  }
  if (result.fluxes) {
    out.hasFluxes = true;
    out.fluxes = *result.fluxes;
  }
  return out;
}

}  // namespace cell::sweep
