// Reading a result file (resp.txt) back into numbers, for drawing.
//
// The reader knows every section the simulator writes: the "BAD INITIAL DATA"
// warning, the time-course table (with the one-character "0" in a potential
// column whose external concentration is 0), the three range-limit lines, the
// closing report (parameter echo, Net_flux, Influx and Efflux tables, the OSOR
// line with a number or "n/a", the LOW SODIUM line). A file cut short by a
// fault stop is read as far as it goes; what it lacks is listed in plain words.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/result_layout.h"

namespace cell::plot {

// Columns of one time-course record, in the order of the table.
using Column = layout::RecordColumn;
using enum layout::RecordColumn;
inline constexpr int kColumnCount = kRecordColumnCount;

// One line of the time-course table. `value[kU]` is the potential in mV
// (U·26.7), `value[kVA]` is (V/A)·1000.
struct Record {
  std::array<double, kColumnCount> value{};
  std::array<bool, 4> potentialMark{};  // mun..mucl written as the single "0"
  int fields = 0;                       // kColumnCount unless the line was cut off
};

constexpr int kIonCount = static_cast<int>(layout::kIonCount);
constexpr int kPathwayCount = static_cast<int>(layout::kPathwayCount);
inline constexpr const auto& kIonSymbols = layout::kIonSymbols;
inline constexpr const auto& kPathwayNames = layout::kPathwayNames;

enum FluxKind : int { kNetFlux, kInflux, kEfflux, kFluxKindCount };
inline constexpr const auto& kFluxKindNames = layout::kFluxTableNames;

// One flux table of the report: rows Na, K, Li, Cl; columns by pathway in the
// order of kPathwayNames. A cell is empty when the file ends before it.
struct FluxTable {
  bool present = false;  // its header line is in the file
  std::array<std::array<std::optional<double>, kPathwayCount>, kIonCount> cell{};
};

// The names of the parameter echo values, in the order of the two value lines.
constexpr std::size_t kEchoCount = layout::kEchoValues1.size() + layout::kEchoValues2.size() + 1;
constexpr std::array<std::string_view, kEchoCount> kEchoNames = [] {
  std::array<std::string_view, kEchoCount> names{};
  std::size_t i = 0;
  for (const auto& e : layout::kEchoValues1) names[i++] = e.column.name;
  for (const auto& e : layout::kEchoValues2) names[i++] = e.column.name;
  names[i] = layout::kEchoHp.name;
  return names;
}();

struct RangeLimit {
  std::optional<double> unach, ukon;  // the interval shown by the scan's line
};

struct LowSodium {
  double t = 0, na = 0;
};

struct RespFile {
  bool badInitialData = false;
  bool hasTable = false;  // the table header is there
  std::vector<Record> records;
  std::optional<RangeLimit> rangeLimit;
  bool hasReport = false;    // at least the report's first line is there
  std::vector<double> echo;  // in the order of kEchoNames; shorter when cut off
  std::array<FluxTable, kFluxKindCount> fluxes{};
  bool hasOsorLine = false;
  std::optional<double> osor;  // empty when written as "n/a" or cut off
  bool osorUndefined = false;  // written as "n/a"
  std::optional<LowSodium> lowSodium;
  bool fullPrecision = false;        // the records hold the run's numbers, not a table's rounded text
  bool cutShort = false;             // the file ends before the run's end
  std::vector<std::string> missing;  // what a cut-off file lacks, one item each
};

struct ParseResult {
  std::optional<RespFile> file;  // empty when the bytes are not a result file
  int errorLine = 0;             // 1-based number of the first line not understood
  std::string error;             // one line naming that line and quoting it
};

// Limits of what the reader takes for a result file. The simulator writes at
// most kRecordsWritten records and no line longer than a few hundred
// characters (a line of fields pushed wide by huge values stays far below
// kMaxLineLength); a file beyond either limit is refused, so the memory the
// reader needs is bounded whatever the file's size.
constexpr std::size_t kRecordsWritten = 11;
constexpr std::size_t kMaxRecords = 100000;
constexpr std::size_t kMaxLineLength = 65536;

// Fills up to `capacity` bytes at `buffer` with the next bytes of a file and
// returns how many; 0 at the end.
using ReadBytes = std::function<std::size_t(char* buffer, std::size_t capacity)>;

// Reads a result file from `read`, one line at a time: the memory used is
// that of one line and of the numbers kept, never that of the whole file.
// Otherwise as ParseRespFile.
ParseResult ParseResp(const ReadBytes& read);

// Reads the bytes of a result file. Lines may end in CR LF, LF or CR; a file
// may end without a line end (a fault stop) and may carry a trailing end-of-
// file mark (code 26) or trailing empty lines. Every line that ends with a line
// end must be understood completely; the last line, when it has no line end,
// may be any beginning of the line expected there. Never throws for bad input.
ParseResult ParseRespFile(std::string_view bytes);

// The records that carry the time course (t to (V/A)·1000), in file order.
std::vector<Record> TimeCourseRecords(const RespFile& file);

// True when at least one cell of the three flux tables is there.
bool HasFluxCells(const RespFile& file);

// Reads one number as the simulator writes it, fixed-point with exactly
// `decimals` decimals (none and no point when 0), after any blanks, starting at
// `pos`; advances `pos` past it. Fields wider than their width push the line,
// so the decimals, not the column widths, delimit the numbers.
std::optional<double> ScanFixed(std::string_view text, std::size_t& pos, int decimals);

}  // namespace cell::plot
