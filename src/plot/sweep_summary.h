// Reading a sweep's summary.csv and arranging it into lines to draw.
//
// The summary has a header row; its first column is the point number, the
// columns up to "outcome" are the varied parameters, and the final state
// follows in named columns. Columns are found by their header names, so their
// order after "outcome" and small differences in spelling do not matter.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cell::plot {

// The final-state quantities a sweep page shows, in panel order.
enum SweepQuantity : int { kSweepNa, kSweepK, kSweepCl, kSweepU, kSweepVA, kSweepQuantityCount };

struct SweepPoint {
  std::string number;                                              // as written in the first column
  std::vector<double> parameters;                                  // one per varied parameter
  std::string outcome;                                             // complete, steady, range-limit, fault
  std::optional<double> records;                                   // complete record lines; none: no column
  std::optional<double> time;                                      // t at the end of the run; none: no column or empty
  std::array<std::optional<double>, kSweepQuantityCount> value{};  // empty cell: no value
};

struct SweepSummary {
  std::vector<std::string> parameters;  // names of the varied parameters, in column order
  std::vector<SweepPoint> points;
};

struct SweepReadResult {
  std::optional<SweepSummary> summary;
  std::string error;  // one line, when `summary` is empty
};

// Reads the text of a summary.csv. Fails when the header lacks the outcome
// column or one of the final-state columns, or a parameter value of a row is
// not a number.
SweepReadResult ParseSweepSummary(std::string_view csv);

// The same for a table already split into rows of fields, the header first.
SweepReadResult ParseSweepTable(const std::vector<std::vector<std::string>>& rows);

// One line of a sweep page: the points sharing one value of the second varied
// parameter (all points when there is none), ordered by the first.
struct SweepLine {
  std::optional<double> secondValue;
  std::string label;  // "NAME = value" with about four significant digits; empty without a second parameter
  std::vector<double> x;
  std::array<std::vector<double>, kSweepQuantityCount> y;  // NaN where a point has no value
};

struct SweepPlan {
  std::string xName;     // the first varied parameter
  bool logX = false;     // its values are log-spaced
  std::string lineName;  // the second varied parameter, empty when none
  std::vector<SweepLine> lines;
  std::string slice;               // "NAME = value, ..." of the fixed third and later parameters, or empty
  std::vector<std::string> notes;  // points left out, and why; the slice shown
  // When the drawn state was reached: "t = 20" (the end of every run, not a
  // steady state), "t = 10 to 20" where runs ended at different times, or
  // empty when the summary holds no times.
  std::string endTime;
};

// True for at least three distinct positive values with one constant ratio
// between neighbours (and not one constant difference).
bool IsLogSpaced(std::vector<double> values);

// Arranges the points for drawing. Points without a final state are left
// out: those that stopped on a fault, those with no record at all (a range
// limit at the start: the summary then holds the starting state, not a final
// one) and those without any final-state value. With more than two varied
// parameters only the points sharing the first drawn point's values of the
// third and later ones are kept. Each is said in `notes`.
SweepPlan PlanSweep(const SweepSummary& summary);

// A sampled design (Sobol, LHS, random points): the points are no grid, so
// each quantity is drawn against each sampled parameter as a scatter of the
// points with a final state.
struct SamplePlan {
  std::vector<std::string> parameters;                     // the sampled parameters, in column order
  std::vector<std::vector<double>> x;                      // per parameter, one value per drawn point
  std::array<std::vector<double>, kSweepQuantityCount> y;  // per quantity, one value per drawn point (NaN: none)
  std::vector<std::string> notes;                          // points left out, and why
  std::string endTime;                                     // as SweepPlan's
};

// The scatter plan of a summary whose points are not a grid: two or more
// varied parameters whose numbers of distinct values multiply to more than
// the number of points. nullopt for a grid (PlanSweep draws it as lines).
std::optional<SamplePlan> PlanSample(const SweepSummary& summary);

}  // namespace cell::plot
