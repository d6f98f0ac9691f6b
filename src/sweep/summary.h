// summary.csv: an export of the database's points table, one row per point
// in ascending point order: the point number, the varied parameters (in
// the design's order), then the result columns of the points table under
// the same names. RFC 4180: comma-separated, CR LF line ends, fields quoted
// only when needed. Numbers are in their shortest exact form, an empty
// field is a NULL of the database.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sweep/point_run.h"
#include "sweep/store.h"

namespace cell::sweep {

// The header row.
std::string SummaryHeader(const std::vector<VariedParameter>& varied);

// The row of one point.
std::string SummaryRow(const std::vector<VariedParameter>& varied, const PointRun& point);

// The same row appended to `out`.
void AppendSummaryRow(std::string& out, const std::vector<VariedParameter>& varied, const PointRun& point);

// The export of `store` as text: what ExportSummary writes.
std::string SummaryText(const SweepStore& store);

// Writes the export of `store` as `path`, complete or not at all
// (base/file_replace.h); throws std::runtime_error naming the file
// and the system's reason. With `threads` above 1, that many threads read
// ranges of `rangePoints` points at once, each on a connection of its
// own: no connection may have written to the database (nor write to it
// meanwhile).
void ExportSummary(const SweepStore& store, const std::filesystem::path& path, unsigned threads = 1,
                   std::uint64_t rangePoints = 1 << 14);

}  // namespace cell::sweep
