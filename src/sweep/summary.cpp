#include "sweep/summary.h"

#include <charconv>
#include <cstdint>
#include <optional>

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

}  // namespace

std::string SummaryHeader(const std::vector<VariedParameter>& varied) {
  std::string row;
  Append(row, "point");
  for (const VariedParameter& v : varied) Append(row, kParameters[v.parameter].name);
  for (const std::string& name : ResultColumnNames()) Append(row, name);
  return row.append(kLineEnd);
}

// A row's cells are numbers, outcome names or empty: none holds a comma, a
// quote or a line end, so none is quoted (CsvField would return each as it
// is) and they are appended as they are made, without temporary strings.
void AppendSummaryRow(std::string& out, const std::vector<VariedParameter>& varied, const PointRun& point) {
  auto number = [&](double x) {
    out += ',';
    AppendShortestText(out, x);
  };
  auto integer = [&](std::int64_t n) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, n);
    (void)error;
    out.append(text, end);
  };
  integer(static_cast<std::int64_t>(point.point));
  for (const VariedParameter& v : varied) number(point.values[v.parameter]);
  const PointResult& r = point.result;
  const bool fault = r.outcome == Outcome::kFault;
  out += ',';
  out += OutcomeName(r.outcome);
  out += ',';
  if (fault) integer(r.faultCode);
  out += ',';
  integer(r.records);
  number(r.t);
  const bool state = !fault && r.records > 0;
  for (double x : {r.U, r.na, r.k, r.l, r.cl, r.VA, r.z}) {
    if (state) number(x); else out += ',';
  }
  for (const std::optional<double>& x : {r.tLow, r.osor}) {
    if (!fault && x) number(*x); else out += ',';
  }
  out.append(kLineEnd);
}

std::string SummaryRow(const std::vector<VariedParameter>& varied, const PointRun& point) {
  std::string row;
  AppendSummaryRow(row, varied, point);
  return row;
}

void ExportSummary(const SweepStore& store, const std::filesystem::path& path) {
  const std::vector<VariedParameter> varied = store.Identity().design.varied;
  AtomicFile file(path);
  file.Append(SummaryHeader(varied));
  std::string rows;
  store.ForEachPointResult([&](const PointRun& point) {
    AppendSummaryRow(rows, varied, point);
    if (rows.size() >= (1u << 16)) {
      file.Append(rows);
      rows.clear();
    }
  });
  file.Append(rows);
  file.Commit();
}

}  // namespace cell::sweep
