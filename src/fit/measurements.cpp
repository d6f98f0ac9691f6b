/*
 * Turns the bytes of a comma-separated table into measuring times and a flat list of observations,
 * and reads the same quantities out of a model state so that the two can be compared.
 * ReadMeasurements loads the file within its bounds and hands the bytes to ParseMeasurements,
 * which goes through them once, line by line. The first line that is not blank settles the role of
 * each column, and later lines are read against those roles by position. A Quantity's number is
 * also its index in kQuantityNames and in the per-quantity arrays, so enum and names must keep one
 * order. Bad input ends in a UsageError, never in a partly filled Measurements.
 */
#include "fit/measurements.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <limits>
#include <optional>

#include "base/bounded_read.h"
#include "base/quantity_names.h"
#include "base/plain_number.h"
#include "base/quoted_token.h"
#include "base/usage_error.h"

namespace cell::fit {

namespace {

// Marks a cell without a value while a row is being read. A NaN cannot be confused with a measured
// number, as 0 could.
constexpr double kNotGiven = std::numeric_limits<double>::quiet_NaN();

// The result is a view into the caller's bytes. CR is stripped only at the end, which removes what
// a CR LF line end leaves behind.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> Cells(std::string_view line) {
  // The cells are views into the line, so they live only as long as its bytes. A line with n
  // commas gives n + 1 cells: "1,,3," gives four, the second and the last of them empty.
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(Trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

// Works in two steps: the record table maps the given name or alias to its main name, which is
// then looked up among the measurable ones. A record quantity that is not in kQuantityNames gives
// nullopt, like an unknown name.
std::optional<Quantity> QuantityNamed(std::string_view name) {
  const std::optional<std::size_t> named = FindQuantity(kRecordQuantities, name);
  if (!named) return std::nullopt;
  for (std::size_t q = 0; q < kQuantityCount; ++q) {
    if (kQuantityNames[q] == kRecordQuantities[*named].name) return static_cast<Quantity>(q);
  }
  return std::nullopt;
}

// What a header cell names: the time, a quantity or its standard deviation.
struct ColumnRole {
  enum Kind { kTime, kValue, kSd } kind;
  // Has no meaning for a time column; the default only fills the field.
  Quantity quantity = Quantity::kNa;
};

std::string KnownColumns() {
  std::string known = "t";
  for (std::string_view name : kQuantityNames) known += ", " + std::string(name);
  return known + ", sd_<name>";
}

}  // namespace

double QuantityOf(const ModelState& s, Quantity q) {
  switch (q) {
    case Quantity::kNa: return s.na.v;
    case Quantity::kK: return s.k.v;
    case Quantity::kL: return s.l.v;
    case Quantity::kCl: return s.cl.v;
    case Quantity::kVolume: return VolumeX1000(s.VA.v);
    case Quantity::kPotential: return PotentialInMv(s.U.v);
  }
  // Reached only with a value outside the enum. The switch has no default, so a compiler can warn
  // when a new Quantity is not handled.
  return 0.0;
}

Measurements ParseMeasurements(std::string_view bytes, const std::string& name) {
  Measurements m;
  m.file = name;
  // Left in place, the mark would stick to the first header cell, and "t" would be refused as
  // unknown.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // a byte-order mark some editors write

  auto fail = [&](int line, std::size_t column, const std::string& what) -> UsageError {
    std::string where = name + ":" + std::to_string(line);
    if (column > 0) where += ": column " + std::to_string(column);
    return UsageError(where + ": " + what);
  };

  std::vector<ColumnRole> roles;
  std::array<int, kQuantityCount> valueColumn{}, sdColumn{};  // 1-based; 0 when absent
  int lineNumber = 0;
  bool headerRead = false;
  // Starts true because each observation is and-ed into it. A file without observations is refused
  // at the end, so the empty case is not returned.
  m.allSd = true;
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view line = bytes.substr(0, newline);
    // The last line may lack a newline. Then npos + 1 would wrap to 0 and the loop would never
    // advance.
    bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
    ++lineNumber;
    if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos && cr + 1 != line.size()) {
      throw fail(lineNumber, 0, "the line ends with a lone CR: write the file with LF or CR LF line ends");
    }
    // Blank lines are counted already, so that messages give the true line of the file. A line of
    // commas alone is not blank and goes on.
    if (Trim(line).empty()) continue;
    if (m.t.size() >= kMaxMeasurementRows) {
      throw fail(lineNumber, 0,
                 "more than " + std::to_string(kMaxMeasurementRows) + " measuring times, the most cellfit takes");
    }
    const std::vector<std::string_view> cells = Cells(line);

    if (!headerRead) {
      headerRead = true;
      bool hasTime = false;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const std::string_view cell = cells[c];
        const int column = static_cast<int>(c + 1);
        ColumnRole role{ColumnRole::kTime};
        if (cell == "t") {
          if (hasTime) throw fail(lineNumber, c + 1, "column 't' appears twice");
          hasTime = true;
          m.timeColumn = column;
        } else if (const std::optional<Quantity> q = QuantityNamed(cell)) {
          role = {ColumnRole::kValue, *q};
          // Aliases share one slot, so "na" beside "sodium" counts as a repeated column.
          int& at = valueColumn[static_cast<std::size_t>(*q)];
          if (at != 0) throw fail(lineNumber, c + 1, "column " + QuotedToken(cell) + " appears twice");
          at = column;
        } else if (cell.substr(0, 3) == "sd_" && QuantityNamed(cell.substr(3))) {
          const Quantity sq = *QuantityNamed(cell.substr(3));
          role = {ColumnRole::kSd, sq};
          int& at = sdColumn[static_cast<std::size_t>(sq)];
          if (at != 0) throw fail(lineNumber, c + 1, "column " + QuotedToken(cell) + " appears twice");
          at = column;
        } else {
          throw fail(lineNumber, c + 1,
                     "unknown column " + QuotedToken(cell) + " (the columns are " + KnownColumns() + ")");
        }
        roles.push_back(role);
      }
      if (!hasTime) throw fail(lineNumber, 0, "the header has no 't' column (model time)");
      // Checked only after the whole header is read, because an sd column may stand before its
      // value column.
      for (std::size_t q = 0; q < kQuantityCount; ++q) {
        if (sdColumn[q] != 0 && valueColumn[q] == 0) {
          throw fail(lineNumber, static_cast<std::size_t>(sdColumn[q]),
                     "column 'sd_" + std::string(kQuantityNames[q]) + "' has no column '" +
                         std::string(kQuantityNames[q]) + "' beside it");
        }
      }
      // Measured quantities in file order.
      for (const ColumnRole& role : roles) {
        if (role.kind == ColumnRole::kValue) m.columns.push_back(role.quantity);
      }
      if (m.columns.empty()) {
        throw fail(lineNumber, 0, "the header names no measured column (" + KnownColumns() + ")");
      }
      continue;
    }

    if (cells.size() != roles.size()) {
      throw fail(lineNumber, 0,
                 "the line has " + std::to_string(cells.size()) + " cells, the header " + std::to_string(roles.size()));
    }
    // Indexed by quantity, not by column, so a value meets its standard deviation wherever the two
    // columns stand.
    std::array<double, kQuantityCount> value, sd;
    value.fill(kNotGiven);
    sd.fill(kNotGiven);
    double t = kNotGiven;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const ColumnRole& role = roles[c];
      if (cells[c].empty()) {
        if (role.kind == ColumnRole::kTime) throw fail(lineNumber, c + 1, "the time 't' is missing");
        continue;
      }
      const std::optional<double> x = ParseFiniteNumber(cells[c]);
      if (!x) throw fail(lineNumber, c + 1, QuotedToken(cells[c]) + " is not a number");
      const auto q = static_cast<std::size_t>(role.quantity);
      switch (role.kind) {
        case ColumnRole::kTime:
          if (*x < 0) throw fail(lineNumber, c + 1, "the time " + QuotedToken(cells[c]) + " is negative");
          // Row times are appended only after the whole line is read, so back() is still the
          // previous row's time. Equal times are refused too.
          if (!m.t.empty() && !(*x > m.t.back())) {
            throw fail(lineNumber, c + 1,
                       "the time " + QuotedToken(cells[c]) + " does not increase (the line before has a time as late)");
          }
          t = *x;
          break;
        case ColumnRole::kValue: value[q] = *x; break;
        case ColumnRole::kSd:
          if (!(*x > 0)) throw fail(lineNumber, c + 1, "a standard deviation must be positive, not " + QuotedToken(cells[c]));
          sd[q] = *x;
          break;
      }
    }
    const std::size_t row = m.t.size();
    // A row whose value cells are all empty still keeps its time, and the row index of later
    // observations counts it.
    m.t.push_back(t);
    m.line.push_back(lineNumber);
    for (Quantity q : m.columns) {
      const auto i = static_cast<std::size_t>(q);
      // A standard deviation without a value in the same row is dropped here.
      if (std::isnan(value[i])) continue;
      const bool hasSd = !std::isnan(sd[i]);
      // 0 can stand for "not given" because a standard deviation read from the file is greater
      // than 0.
      m.observations.push_back({row, q, value[i], hasSd ? sd[i] : 0.0});
      m.anySd = m.anySd || hasSd;
      m.allSd = m.allSd && hasSd;
    }
  }
  if (!headerRead) throw fail(lineNumber == 0 ? 1 : lineNumber, 0, "the file is empty (it needs a header line)");
  if (m.observations.empty()) throw fail(lineNumber, 0, "the file holds no measured value");
  return m;
}

Measurements ReadMeasurements(const std::string& path) {
  std::error_code ignored;
  // With the error_code overload a failed check gives false instead of an exception, and the read
  // below then reports the reason.
  if (std::filesystem::is_directory(path, ignored)) throw UsageError(path + ": cannot read the file: " + std::strerror(EISDIR));
  std::string why;
  // The bounds on bytes and line length are handed over here; ParseMeasurements itself checks only
  // the number of rows.
  const std::optional<std::string> bytes =
      ReadBounded(path, {kMaxMeasurementBytes, kMaxMeasurementLineBytes, 0, true}, why);
  if (!bytes) throw UsageError(path + ": cannot read the file: " + why);
  return ParseMeasurements(*bytes, path);
}

}  // namespace cell::fit
