#include "sweep/summary.h"

#include "base/shortest_text.h"

namespace cell::sweep {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

void Append(std::string& row, std::string_view field) {
  if (!row.empty()) row += ',';
  row += CsvField(field);
}

std::string Optional(const std::optional<double>& x) { return x ? ShortestText(*x) : std::string(); }

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string SummaryHeader(const SweepPlan& plan) {
  std::string row;
  Append(row, "point");
  for (const Axis& axis : plan.axes) Append(row, kParameters[axis.parameter].name);
  for (std::string_view name : {"outcome", "fault_code", "records", "t", "U", "na", "k", "l", "cl", "(V/A)*1000", "z",
                                "t_low_na", "OSOR"}) {
    Append(row, name);
  }
  return row.append(kLineEnd);
}

std::string SummaryRow(const SweepPlan& plan, std::uint64_t point, const PointResult& r) {
  std::string row = std::to_string(point);
  const std::vector<std::size_t> indices = ValueIndices(plan, point);
  for (std::size_t a = 0; a < plan.axes.size(); ++a) {
    Append(row, ShortestText(plan.axes[a].values[indices[a]]));
  }
  Append(row, OutcomeName(r.outcome));
  Append(row, r.outcome == Outcome::kFault ? std::to_string(r.faultCode) : "");
  Append(row, std::to_string(r.records));
  Append(row, ShortestText(r.t));
  if (r.outcome == Outcome::kFault) {
    for (int column = 0; column < 9; ++column) Append(row, "");
  } else {
    for (double x : {r.U, r.na, r.k, r.l, r.cl, r.VA, r.z}) Append(row, ShortestText(x));
    Append(row, Optional(r.tLow));
    Append(row, Optional(r.osor));
  }
  return row.append(kLineEnd);
}

}  // namespace cell::sweep
