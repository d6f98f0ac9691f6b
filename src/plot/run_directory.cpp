/*
 * Turns the two CSV files of a run directory into the structures the plot pages draw from. Each
 * file is read whole, split into rows and checked against its expected header and field count
 * before a cell is converted, so the later code can address fields by position. The course rows
 * become the same records a parsed result file yields, and the flux rows become segments. The
 * first problem ends the reading: the helper that meets it fills `why`, and the empty result is
 * passed up, so no partly filled run is returned.
 */
#include "plot/run_directory.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/csv.h"
#include "protocol/run_files.h"

namespace cell::plot {

namespace {

namespace fs = std::filesystem;

// A cellrun directory's files are a few MB at most; far more is not one.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 30;

// The size is asked for first, so an oversized file is refused before memory is spent on it. The
// error-code overload reports a missing file through `why` instead of throwing.
std::optional<std::string> ReadWhole(const fs::path& path, std::string& why) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) {
    why = "cannot read " + path.string() + ": " + error.message();
    return std::nullopt;
  }
  if (size > kMaxFileBytes) {
    why = path.string() + ": larger than 1 GiB, not a file cellrun writes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // A file that could not be opened leaves the stream failed without end-of-file, and is caught
  // here.
  if (!in && !in.eof()) {
    why = "cannot read " + path.string();
    return std::nullopt;
  }
  return bytes.str();
}

// The whole field must be one number: "1.5" passes, while "1.5x", " 1.5" and an empty field give
// nullopt. `from_chars` ignores the locale, so the decimal sign is a point everywhere.
std::optional<double> Number(const std::string& text) {
  double x = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return x;
}

// The rows of a CSV file whose header is `columns` (at least those, in that
// order, first); `why` names the file and line of the first problem.
std::optional<std::vector<std::vector<std::string>>> Rows(const fs::path& path,
                                                          const std::vector<std::string>& columns,
                                                          std::string& why) {
  const std::optional<std::string> bytes = ReadWhole(path, why);
  if (!bytes) return std::nullopt;
  std::vector<std::vector<std::string>> rows = SplitCsvRows(*bytes);
  // The header must equal `columns` in names, order and count.
  if (rows.empty() || rows[0] != columns) {
    why = path.string() + " line 1: not the header cellrun writes";
    return std::nullopt;
  }
  // Equal field counts are what let the callers index a row without testing its length.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (rows[r].size() != columns.size()) {
      why = path.string() + " line " + std::to_string(r + 1) + ": " + std::to_string(rows[r].size()) +
            " fields, not " + std::to_string(columns.size());
      return std::nullopt;
    }
  }
  // With the header gone, index 0 is the file's second line, which BadNumber relies on.
  rows.erase(rows.begin());
  return rows;
}

std::string BadNumber(const fs::path& path, std::size_t row, const std::string& column) {
  return path.string() + " line " + std::to_string(row + 2) + ": " + column + " is not a number";
}

// course.csv's columns in the order of a result file's table.
constexpr std::array<std::pair<std::string_view, Column>, 11> kCourseToTable = {{
    {"time", kT},
    {"potential_mv", kU},
    {"sodium", kNa},
    {"potassium", kK},
    {"lithium", kL},
    {"chloride", kCl},
    {"volume_per_anion_x1000", kVA},
    {"rate_sodium", kPrna},
    {"rate_potassium", kPrk},
    {"rate_lithium", kPrl},
    {"rate_chloride", kPrcl},
}};

}  // namespace

// With the error code passed in, a path that does not exist gives false instead of an exception.
bool IsRunDirectory(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error) && fs::is_regular_file(fs::path(path) / "course.csv", error);
}

std::optional<RunDirectory> ReadRunDirectory(const std::string& path, std::string& why) {
  RunDirectory run;
  const fs::path dir(path);

  const fs::path coursePath = dir / "course.csv";
  std::vector<std::string> courseColumns;
  for (const std::string_view c : protocol::CourseColumns()) courseColumns.emplace_back(c);
  const auto course = Rows(coursePath, courseColumns, why);
  if (!course) return std::nullopt;
  // The same limit as for a text result file, so both sources keep to one bound.
  if (course->size() > kMaxRecords) {
    why = coursePath.string() + ": " + std::to_string(course->size()) + " records, more than the " +
          std::to_string(kMaxRecords) + " a picture takes";
    return std::nullopt;
  }
  run.course.hasTable = true;
  run.course.fullPrecision = true;
  for (std::size_t r = 0; r < course->size(); ++r) {
    Record record;
    // Columns that kCourseToTable does not name keep this NaN, which tells them apart from a real
    // 0.
    record.value.fill(std::numeric_limits<double>::quiet_NaN());
    record.fields = kColumnCount;
    for (const auto& [name, column] : kCourseToTable) {
      // The search has no end test: each name in kCourseToTable must also be in
      // protocol::CourseColumns().
      std::size_t index = 0;
      while (courseColumns[index] != name) ++index;
      const std::optional<double> x = Number((*course)[r][index]);
      if (!x) {
        why = BadNumber(coursePath, r, std::string(name));
        return std::nullopt;
      }
      record.value[column] = *x;
    }
    run.course.records.push_back(record);
  }

  const fs::path fluxesPath = dir / "fluxes.csv";
  std::vector<std::string> fluxColumns(protocol::kFluxesLeadColumns.begin(), protocol::kFluxesLeadColumns.end());
  // The names are built by table, then ion, then pathway. The reading loops below walk the cells
  // in this same order, so the two must change together.
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t i = 0; i < cell::kIonCount; ++i) {
      for (std::size_t p = 0; p < cell::kPathwayCount; ++p) fluxColumns.push_back(FluxCellName(t, i, p));
    }
  }
  const auto fluxes = Rows(fluxesPath, fluxColumns, why);
  if (!fluxes) return std::nullopt;
  for (std::size_t r = 0; r < fluxes->size(); ++r) {
    const std::vector<std::string>& row = (*fluxes)[r];
    RunSegment segment;
    const std::optional<double> number = Number(row[0]), from = Number(row[1]), end = Number(row[3]);
    if (!number || !from || !end) {
      // Names the first of the three that failed, in column order.
      why = BadNumber(fluxesPath, r, !number ? "segment" : !from ? "from" : "time");
      return std::nullopt;
    }
    segment.segment = static_cast<int>(*number);
    segment.from = *from;
    segment.change = row[2];
    segment.end = *end;
    // An empty first flux cell marks a segment without fluxes; the rest of the row is then not
    // looked at.
    if (!row[4].empty()) {
      FluxTables cells{};
      // The flux cells follow the four lead fields 0 to 3. `field` runs on across ions and tables,
      // so the second ion of the first table starts at 4 + kPathwayCount.
      std::size_t field = 4;
      for (auto& table : cells) {
        for (auto& ion : table) {
          for (double& cell : ion) {
            const std::optional<double> x = Number(row[field]);
            if (!x) {
              why = BadNumber(fluxesPath, r, fluxColumns[field]);
              return std::nullopt;
            }
            cell = *x;
            ++field;
          }
        }
      }
      segment.fluxes = cells;
    }
    run.segments.push_back(std::move(segment));
  }
  return run;
}

}  // namespace cell::plot
