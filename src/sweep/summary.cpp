#include "sweep/summary.h"

#include "base/shortest_text.h"
#include "base/csv.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"

namespace cell::sweep {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void Append(std::string& row, std::string_view field) {
  if (!row.empty()) row += ',';
  row += CsvField(field);
}

std::string Optional(const std::optional<double>& x) { return x ? ShortestText(*x) : std::string(); }

}  // namespace

std::string SummaryHeader(const std::vector<VariedParameter>& varied) {
  std::string row;
  Append(row, "point");
  for (const VariedParameter& v : varied) Append(row, kParameters[v.parameter].name);
  for (const std::string& name : ResultColumnNames()) Append(row, name);
  return row.append(kLineEnd);
}

std::string SummaryRow(const std::vector<VariedParameter>& varied, const PointRun& point) {
  std::string row = std::to_string(point.point);
  for (const VariedParameter& v : varied) Append(row, ShortestText(point.values[v.parameter]));
  const PointResult& r = point.result;
  const bool fault = r.outcome == Outcome::kFault;
  Append(row, OutcomeName(r.outcome));
  Append(row, fault ? std::to_string(r.faultCode) : "");
  Append(row, std::to_string(r.records));
  Append(row, ShortestText(r.t));
  const bool state = !fault && r.records > 0;
  for (double x : {r.U, r.na, r.k, r.l, r.cl, r.VA, r.z}) Append(row, state ? ShortestText(x) : "");
  Append(row, fault ? "" : Optional(r.tLow));
  Append(row, fault ? "" : Optional(r.osor));
  return row.append(kLineEnd);
}

void ExportSummary(const SweepStore& store, const std::filesystem::path& path) {
  const std::vector<VariedParameter> varied = store.Identity().design.varied;
  AtomicFile file(path);
  file.Append(SummaryHeader(varied));
  store.ForEachPointResult([&](const PointRun& point) { file.Append(SummaryRow(varied, point)); });
  file.Commit();
}

}  // namespace cell::sweep
