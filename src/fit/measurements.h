// Measured time courses: the CSV file that cellfit fits the model to.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_state.h"

namespace cell::fit {

// The quantities a measurement file may hold, as the time-course table of
// resp.txt reports them.
enum class Quantity { kNa, kK, kL, kCl, kVolume, kPotential };
inline constexpr std::size_t kQuantityCount = 6;

// Column names in the CSV file, those of the sweep database (resp.txt's short
// names na, k, l, cl, V/A, U and the older volume and u_mv are aliases).
inline constexpr std::array<std::string_view, kQuantityCount> kQuantityNames = {
    "sodium", "potassium", "lithium", "chloride", "volume_per_anion_x1000", "potential_mv"};

// The quantity in a state as a record line of the time-course table shows
// it: the concentrations, VA * 1000, U * 26.7.
double QuantityOf(const ModelState& s, Quantity q);

// One measured value; sd is 0 when the file gives no standard deviation.
struct Observation {
  std::size_t row;  // index into Measurements::t
  Quantity quantity;
  double value;
  double sd;
};

struct Measurements {
  std::string file;
  std::vector<double> t;           // model time of each data row, increasing
  std::vector<int> line;           // the file line of each data row (1 is the header)
  int timeColumn = 1;              // the column of t, counted from 1
  std::vector<Quantity> columns;   // the measured quantities, in file order
  std::vector<Observation> observations;  // row by row, in column order within a row
  bool anySd = false, allSd = false;      // whether some / every observation has an sd
};

// The bounds of a measurement file: measuring times (data rows), the bytes
// of a line and of the whole file. The fit's cost grows with the rows:
// one fitted parameter from one start took 1.1 s and 28 MB with 1,000
// times, 6.5 s and 75 MB with 10,000, 55 s and 554 MB with 100,000 (more
// parameters and starts take more). cellfit warns above
// kManyMeasurementRows and refuses above kMaxMeasurementRows.
inline constexpr std::size_t kManyMeasurementRows = 10'000;
inline constexpr std::size_t kMaxMeasurementRows = 100'000;
inline constexpr std::size_t kMaxMeasurementLineBytes = 4096;
inline constexpr std::size_t kMaxMeasurementBytes = 64u << 20;

// Reads a measurement file: a header line naming the columns (t, any of
// na k l cl volume u_mv, each optionally with sd_<name>; in any order), then
// one line per measuring time, cells separated by commas, blanks around a
// cell ignored. An empty cell is a missing value; t is never missing and
// increases strictly, from 0 on; a standard deviation is positive.
// Lines may end in CR LF; empty lines are skipped. Throws UsageError naming
// the file, line and column for an unreadable file, a header without t, an
// unknown or repeated column, sd_x without x, a cell that is not a finite
// number, a row of the wrong length, a negative or non-increasing time, a
// standard deviation that is not positive, a file without measurements, a
// line ending in a lone CR, or a file past the bounds above (the bound
// named). A bad cell is quoted in at most 60 bytes (QuotedToken).
Measurements ReadMeasurements(const std::string& path);

// The same, from the bytes of a file called `name`.
Measurements ParseMeasurements(std::string_view bytes, const std::string& name);

}  // namespace cell::fit
