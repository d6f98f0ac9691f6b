#include "sweep/summary.h"

#include <cstdint>
#include <optional>

#include "base/shortest_text.h"
#include "base/csv.h"
#include "base/file_replace.h"
#include "sweep/output_dir.h"
#include "sweep/parameter_file.h"
#include "sweep/point_columns.h"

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
// The result columns hold what the database stores.
void AppendSummaryRow(std::string& out, const std::vector<VariedParameter>& varied, const PointRun& point) {
  AppendValueText(out, ColumnValue::Integer(static_cast<std::int64_t>(point.point)));
  for (const VariedParameter& v : varied) {
    out += ',';
    AppendShortestText(out, point.values[v.parameter]);
  }
  for (const PointColumn* column : ResultColumns()) {
    out += ',';
    AppendValueText(out, column->value(point, column->index));
  }
  out.append(kLineEnd);
}

std::string SummaryRow(const std::vector<VariedParameter>& varied, const PointRun& point) {
  std::string row;
  AppendSummaryRow(row, varied, point);
  return row;
}

namespace {

// Gives `take` the export of `store` in pieces of some 64 kB.
template <typename Take>
void MakeSummary(const SweepStore& store, Take take) {
  const std::vector<VariedParameter> varied = store.Identity().design.varied;
  std::string rows = SummaryHeader(varied);
  store.ForEachPointResult([&](const PointRun& point) {
    AppendSummaryRow(rows, varied, point);
    if (rows.size() >= (1u << 16)) {
      take(rows);
      rows.clear();
    }
  });
  take(rows);
}

}  // namespace

std::string SummaryText(const SweepStore& store) {
  std::string text;
  MakeSummary(store, [&](const std::string& rows) { text += rows; });
  return text;
}

void ExportSummary(const SweepStore& store, const std::filesystem::path& path) {
  FileReplacement file(path.string(), kSweepWriter);
  MakeSummary(store, [&](const std::string& rows) { file.Append(rows); });
  file.Commit();
}

}  // namespace cell::sweep
