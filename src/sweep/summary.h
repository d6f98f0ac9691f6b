// summary.csv: one row per point, comma-separated, CR LF line ends, a field
// in double quotes (inner quotes doubled) only when it holds a comma, a
// quote, CR or LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sweep/point_result.h"
#include "sweep/sweep_plan.h"

namespace cell::sweep {

// One field, quoted when needed.
std::string CsvField(std::string_view text);

// The header row: point, the varied parameters in --vary order, outcome,
// fault_code, records, t, U, na, k, l, cl, (V/A)*1000, z, t_low_na, OSOR.
std::string SummaryHeader(const SweepPlan& plan);

// The row of point p: its number, its varied values, then the result.
// Numbers are in their shortest exact form (ShortestText), hp as an
// integer; fault_code is empty without a fault, the state columns after t
// are empty for a fault, t_low_na without a low-sodium event, and OSOR when
// its denominator is 0.
std::string SummaryRow(const SweepPlan& plan, std::uint64_t point, const PointResult& result);

}  // namespace cell::sweep
