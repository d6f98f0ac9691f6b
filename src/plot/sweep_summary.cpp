/*
 * Turns the table of a sweep into typed points, and the points into plans that a page can draw
 * without further decisions. ParseSweepTable finds the columns by normalized header names and
 * reads the cells; a CSV text is only split into rows before it goes the same way. PlanSample
 * accepts a table whose points form no grid, while PlanSweep groups points into sorted lines. Both
 * leave out points by the same test, HasFinalState, count them in the notes, and keep a missing
 * quantity as NaN so that the x and y lists stay the same length.
 */
#include "plot/sweep_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "base/csv.h"
#include "base/plain_number.h"
#include "base/number_text.h"
#include "plot/plot_text.h"

namespace cell::plot {

namespace {

// Lower-case letters and digits of a header name: "U*26.7" and "U·26.7" both
// become "u267", "(V/A)*1000" becomes "va1000", "final na" becomes "na".
std::string NormalName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z')
      out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || IsDigit(c))
      out += c;
  }
  // The length test keeps a column named just "final" from becoming an empty name.
  if (out.starts_with("final") && out.size() > 5) out.erase(0, 5);
  if (out.ends_with("final") && out.size() > 5) out.erase(out.size() - 5);
  return out;
}

// The names of summaries before the sweep database (na, U, (V/A)*1000) and
// those of its points table (sodium, potential_mv, volume_per_anion_x1000).
bool IsQuantityName(SweepQuantity q, const std::string& n) {
  // The names compared here are already normalized. Short ones such as "k" must match whole, as a
  // search for the letter would hit many other headers; the potential and volume also match by
  // parts, since their scale or unit may follow the symbol, as in "u267" or "va1000".
  switch (q) {
    case kSweepNa:
      return n == "na" || n == "sodium";
    case kSweepK:
      return n == "k" || n == "potassium";
    case kSweepCl:
      return n == "cl" || n == "chloride";
    case kSweepU:
      return n == "u" || n == "potentialmv" ||
             (n.starts_with("u") && (n.find("267") != std::string::npos || n.ends_with("mv")));
    case kSweepVA:
      return n.starts_with("va") || n == "volume" || n == "relativevolume" || n == "volumeperanionx1000";
    default:
      return false;
  }
}

// Used only in the message about a missing column, not for matching. The order must follow
// SweepQuantity, which is the index.
constexpr std::array<const char*, kSweepQuantityCount> kQuantityColumnNames = {"na", "k", "cl", "U*26.7", "(V/A)*1000"};

std::optional<double> ToNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return ParseFiniteNumber(text);
}

// The text of `value` among the distinct `values` of its parameter.
std::string ShortText(double value, const std::vector<double>& values) {
  // The other values matter because a text has to tell its value from its neighbours. The sorted
  // copy without repeats gives each value the index of its text; a value that is not among them is
  // written on its own.
  std::vector<double> distinct(values);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::vector<std::string> texts = DistinctShortTexts(distinct);
  const auto at = std::lower_bound(distinct.begin(), distinct.end(), value);
  return at != distinct.end() && *at == value ? texts[static_cast<std::size_t>(at - distinct.begin())]
                                               : DistinctShortTexts({value})[0];
}

std::string Points(std::size_t n) { return std::to_string(n) + (n == 1 ? " point" : " points"); }

// The point has a final state to draw.
// "t = 20", or "t = 10 to 20" where the runs ended at different times;
// empty without times.
std::string EndTime(const std::vector<double>& times) {
  if (times.empty()) return "";
  const auto [first, last] = std::minmax_element(times.begin(), times.end());
  return "t = " + ShortText(*first, times) + (*first == *last ? "" : " to " + ShortText(*last, times));
}

// The tests run from outcome to records to values, because a faulted run or one without records
// may still carry numbers in its columns. A summary without a records column passes the second
// test, and a single quantity is enough for the third.
bool HasFinalState(const SweepPoint& point) {
  if (point.outcome == "fault") return false;
  if (point.records && *point.records == 0) return false;
  for (const auto& value : point.value) {
    if (value) return true;
  }
  return false;
}

}  // namespace

SweepReadResult ParseSweepSummary(std::string_view csv) { return ParseSweepTable(SplitCsvRows(csv)); }

// The outcome column splits the table: names between the first column and it are parameters, and
// results are searched only after it. A varied parameter called "k" is therefore not taken for the
// potassium result. Where several result columns match, the first one counts.
SweepReadResult ParseSweepTable(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return {std::nullopt, "it is empty"};
  const auto& header = rows.front();
  std::optional<std::size_t> outcome;
  for (std::size_t c = 1; c < header.size() && !outcome; ++c) {
    if (NormalName(header[c]) == "outcome") outcome = c;
  }
  if (!outcome) return {std::nullopt, "its header has no \"outcome\" column"};

  std::array<std::size_t, kSweepQuantityCount> column{};
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    std::optional<std::size_t> found;
    for (std::size_t c = *outcome + 1; c < header.size() && !found; ++c) {
      if (IsQuantityName(static_cast<SweepQuantity>(q), NormalName(header[c]))) found = c;
    }
    if (!found) {
      return {std::nullopt, std::string("its header has no \"") + kQuantityColumnNames[q] + "\" column"};
    }
    column[q] = *found;
  }

  std::optional<std::size_t> records, time;
  for (std::size_t c = *outcome + 1; c < header.size(); ++c) {
    const std::string name = NormalName(header[c]);
    if (name == "records" && !records) records = c;
    if ((name == "time" || name == "t") && !time) time = c;
  }

  SweepSummary summary;
  summary.parameters.assign(header.begin() + 1, header.begin() + static_cast<std::ptrdiff_t>(*outcome));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (row.size() == 1 && row[0].empty()) continue;  // an empty line
    // Counted from one with the header as row 1, so the first point is "row 2".
    const std::string rowName = "row " + std::to_string(r + 1);
    // A row has to reach the outcome column. It may end earlier than the header after that, and
    // the missing results then stay without a value.
    if (row.size() <= *outcome) return {std::nullopt, rowName + " has too few fields"};
    SweepPoint point;
    point.number = row[0];
    for (std::size_t c = 1; c < *outcome; ++c) {
      // Parameters are strict and results lenient: a parameter that is no number fails the whole
      // table, since the point could not be placed, while a result that is no number becomes an
      // absent value.
      const auto value = ToNumber(row[c]);
      if (!value) {
        return {std::nullopt, rowName + ": the value of " + header[c] + " is not a number: \"" + row[c] + "\""};
      }
      point.parameters.push_back(*value);
    }
    point.outcome = row[*outcome];
    if (records && *records < row.size()) point.records = ToNumber(row[*records]);
    if (time && *time < row.size()) point.time = ToNumber(row[*time]);
    for (int q = 0; q < kSweepQuantityCount; ++q) {
      if (column[q] < row.size()) point.value[q] = ToNumber(row[column[q]]);
    }
    summary.points.push_back(std::move(point));
  }
  return {std::move(summary), {}};
}

bool IsLogSpaced(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // Two values have a constant ratio whatever they are, so three are needed; a ratio also needs
  // values above zero.
  if (values.size() < 3 || values.front() <= 0) return false;
  const double ratio = values[1] / values[0];
  const double step = values[1] - values[0];
  bool constantRatio = true, constantStep = true;
  for (std::size_t i = 1; i + 1 < values.size(); ++i) {
    // Both tests allow a relative error of 1e-9 for rounding. For 1, 10, 100 the ratios agree and
    // the steps 9 and 90 do not, so the result is true. For 1000000, 1000001, 1000002 the ratios
    // differ by only about 1e-12 and pass as well, and it is the constant step that makes the
    // result false.
    if (std::abs(values[i + 1] / values[i] - ratio) > 1e-9 * ratio) constantRatio = false;
    if (std::abs((values[i + 1] - values[i]) - step) > 1e-9 * std::abs(step)) constantStep = false;
  }
  return constantRatio && !constantStep;
}

// Works in passes: choose the points, word the notes, then build the lines. Axis spacing and end
// time come from the kept points alone, so points left out do not affect them.
SweepPlan PlanSweep(const SweepSummary& summary) {
  SweepPlan plan;
  if (summary.parameters.empty()) return plan;
  plan.xName = summary.parameters[0];
  if (summary.parameters.size() > 1) plan.lineName = summary.parameters[1];

  std::vector<const SweepPoint*> kept;
  std::size_t faults = 0, noRecord = 0, noValue = 0, others = 0;
  const SweepPoint* reference = nullptr;
  for (const auto& point : summary.points) {
    if (!HasFinalState(point)) {
      // The reasons are tested in the order HasFinalState uses, so a point is counted once, under
      // the first that applies.
      ++(point.outcome == "fault" ? faults : point.records && *point.records == 0 ? noRecord : noValue);
      continue;
    }
    // The first point that can be drawn fixes the slice, not the first of the table, which may
    // have faulted; so the slice has at least one point.
    if (!reference) reference = &point;
    bool sameRest = true;
    for (std::size_t p = 2; p < point.parameters.size(); ++p) {
      // An exact comparison: two values are the same only when they were read as the same double.
      if (point.parameters[p] != reference->parameters[p]) sameRest = false;
    }
    if (!sameRest) {
      ++others;
      continue;
    }
    kept.push_back(&point);
  }
  if (faults + noRecord + noValue > 0) {
    std::string why;
    const auto add = [&why](std::size_t n, const std::string& what) {
      if (n > 0) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(faults, "stopped on a fault");
    add(noRecord, "hit the range limit at the start");
    add(noValue, "without values");
    plan.notes.push_back(Points(faults + noRecord + noValue) + " without a final state left out (" + why + ")");
  }
  if (summary.parameters.size() > 2 && reference) {
    // A parameter with one value throughout cuts nothing away: not named.
    for (std::size_t p = 2; p < summary.parameters.size(); ++p) {
      std::vector<double> values;
      // Values of all points are taken, even of those left out, so that the text of the shown
      // value stands apart from each of the others.
      for (const auto& point : summary.points) values.push_back(point.parameters[p]);
      if (std::all_of(values.begin(), values.end(), [&](double v) { return v == values.front(); })) continue;
      plan.slice += (plan.slice.empty() ? "" : ", ") + summary.parameters[p] + " = " +
                    ShortText(reference->parameters[p], values);
    }
    if (!plan.slice.empty()) {
      plan.notes.push_back("showing only the points with " + plan.slice + " (" + Points(others) +
                           " with other values left out)");
    }
  }

  std::vector<double> xs;
  for (const auto* point : kept) xs.push_back(point->parameters[0]);
  plan.logX = IsLogSpaced(xs);

  std::vector<double> times;
  for (const auto* point : kept) {
    if (point->time) times.push_back(*point->time);
  }
  plan.endTime = EndTime(times);

  std::vector<double> seconds;
  for (const auto* point : kept) {
    if (point->parameters.size() > 1) seconds.push_back(point->parameters[1]);
  }
  // The map orders the lines by rising second value, and legend and colour scale follow that
  // order. Without a second parameter the key is 0.0 for all points, which puts them in one line.
  std::map<double, SweepLine> byLine;
  for (const auto* point : kept) {
    const double key = point->parameters.size() > 1 ? point->parameters[1] : 0.0;
    SweepLine& line = byLine[key];
    if (point->parameters.size() > 1) line.secondValue = key;
    if (point->parameters.size() > 1) line.label = plan.lineName + " = " + ShortText(key, seconds);
    line.x.push_back(point->parameters[0]);
    for (int q = 0; q < kSweepQuantityCount; ++q) {
      line.y[q].push_back(point->value[q].value_or(std::numeric_limits<double>::quiet_NaN()));
    }
  }
  for (auto& [key, line] : byLine) {
    // Sorts indices instead of x itself, so that one order can be applied to x and to each
    // quantity. For x = 3, 1, 2 the order is 1, 2, 0. The stable sort keeps points of equal x in
    // table order.
    std::vector<std::size_t> order(line.x.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::vector<double>& lineX = line.x;  // clang 14 cannot capture a structured binding
    std::stable_sort(order.begin(), order.end(), [&lineX](std::size_t a, std::size_t b) { return lineX[a] < lineX[b]; });
    SweepLine sorted;
    sorted.secondValue = line.secondValue;
    sorted.label = line.label;
    for (const std::size_t i : order) {
      sorted.x.push_back(line.x[i]);
      for (int q = 0; q < kSweepQuantityCount; ++q) sorted.y[q].push_back(line.y[q][i]);
    }
    plan.lines.push_back(std::move(sorted));
  }
  return plan;
}

std::optional<SamplePlan> PlanSample(const SweepSummary& summary) {
  const std::size_t k = summary.parameters.size();
  if (k < 2 || summary.points.empty()) return std::nullopt;
  double gridPoints = 1;
  for (std::size_t p = 0; p < k; ++p) {
    std::vector<double> values;
    for (const auto& point : summary.points) values.push_back(point.parameters[p]);
    std::sort(values.begin(), values.end());
    // Three and four distinct values with 12 points give 12, a grid; 12 points with 12 distinct
    // values in each of two parameters give 144, a sample. Points without a final state count here
    // too, so faults do not make a grid look like a sample. The product is a double because many
    // parameters could overflow an integer.
    gridPoints *= static_cast<double>(std::unique(values.begin(), values.end()) - values.begin());
  }
  if (gridPoints <= static_cast<double>(summary.points.size())) return std::nullopt;
  SamplePlan plan;
  plan.parameters = summary.parameters;
  plan.x.resize(k);
  std::size_t left = 0;
  std::vector<double> times;
  for (const auto& point : summary.points) {
    if (!HasFinalState(point)) {
      ++left;
      continue;
    }
    // Entry i of each x list and each y list belongs to the same point, which the scatter panels
    // rely on.
    for (std::size_t p = 0; p < k; ++p) plan.x[p].push_back(point.parameters[p]);
    for (int q = 0; q < kSweepQuantityCount; ++q) {
      plan.y[q].push_back(point.value[q].value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    if (point.time) times.push_back(*point.time);
  }
  if (left > 0) plan.notes.push_back(Points(left) + " without a final state left out (a fault, or a range limit at the start)");
  plan.endTime = EndTime(times);
  return plan;
}

}  // namespace cell::plot
