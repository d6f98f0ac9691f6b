/*
 * Reads the csv of a branch of steady states and draws it as six panels, each showing one quantity
 * against the parameter. ReadBranch turns the rows into parallel vectors with one entry per point;
 * DrawBranchPage indexes them together, so they must keep equal lengths. The position in
 * kQuantities ties the two halves, selecting the column read, the vector in y and the panel.
 * Malformed input or a range that cannot be drawn throws PlotError.
 */
#include <plstream.h>

#include <algorithm>
#include <cmath>

#include "base/csv.h"
#include "plot/page_layout.h"
#include "plot/plot_pages.h"
#include "steady/steady_columns.h"

namespace cell::plot {

namespace {

// The quantities drawn, one panel each: the column after "steady_" and the
// quantity's place in kStateTexts.
struct Quantity {
  std::string_view column;
  std::size_t state;
};
constexpr std::array<Quantity, 6> kQuantities = {{{"potential_mv", kStateU},
                                                  {"sodium", kStateNa},
                                                  {"potassium", kStateK},
                                                  {"chloride", kStateCl},
                                                  {"lithium", kStateL},
                                                  {"volume_per_anion_x1000", kStateVA}}};

// The whole cell must be a number. std::stod stops at the first character it cannot use, so "1.5x"
// gives used = 3 against a size of 4 and is refused. Row 0 is the header, hence row + 1 in the
// message.
double NumberOf(const std::string& text, std::size_t row, std::string_view column) {
  std::size_t used = 0;
  double x = 0.0;
  try {
    x = std::stod(text, &used);
  } catch (const std::exception&) {
    // An empty cell or a number outside the range of double throws in std::stod, and ends in the
    // same PlotError as other bad text.
    used = 0;
  }
  if (used == 0 || used != text.size()) {
    throw PlotError("line " + std::to_string(row + 1) + ": " + std::string(column) + " is not a number: '" + text + "'");
  }
  return x;
}

}  // namespace

BranchPlot ReadBranch(std::string_view csv) {
  const std::vector<std::vector<std::string>> rows = SplitCsvRows(csv);
  if (rows.size() < 2 || rows[0].empty()) throw PlotError("not a branch.csv of cellsteady: no header and points");
  const std::vector<std::string>& header = rows[0];
  auto column = [&](std::string_view name) {
    const auto at = std::find(header.begin(), header.end(), name);
    if (at == header.end()) throw PlotError("not a branch.csv of cellsteady: no column " + std::string(name));
    return static_cast<std::size_t>(at - header.begin());
  };
  BranchPlot b;
  // The parameter is whatever heads the first column; the other columns are found by name and may
  // stand in any order.
  b.parameter = header[0];
  std::array<std::size_t, 6> columns;
  for (std::size_t q = 0; q < kQuantities.size(); ++q) columns[q] = column("steady_" + std::string(kQuantities[q].column));
  const std::size_t stable = column(steady::kBranchStableColumn), point = column(steady::kBranchPointColumn);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    // Must precede the indexing below, because the column positions were taken from the header and
    // a shorter row would be read past its end.
    if (row.size() != header.size()) throw PlotError("line " + std::to_string(r + 1) + ": not as many cells as the header");
    b.p.push_back(NumberOf(row[0], r, b.parameter));
    for (std::size_t q = 0; q < kQuantities.size(); ++q) b.y[q].push_back(NumberOf(row[columns[q]], r, header[columns[q]]));
    // Any text other than exactly "1" counts as unstable.
    b.stable.push_back(row[stable] == "1");
    b.kind.push_back(row[point]);
  }
  return b;
}

void DrawBranchPage(Canvas& canvas, const BranchPlot& branch, const PageText& text) {
  canvas.NewPage();
  canvas.PageTitle(text.title, "Steady states against " + branch.parameter +
                                   ": stable solid, unstable dashed; folds, Hopf points and changes of stability marked");
  Axis x = RangeOf(branch.p, 0.04);
  if (!Drawable(x)) throw PlotError("the values of " + branch.parameter + " reach beyond what an axis can show (1E306)");
  x.label = branch.parameter;
  constexpr const auto& kBoxes = kSixPanels;
  plstream& pls = canvas.pls();
  for (std::size_t q = 0; q < kQuantities.size(); ++q) {
    const std::vector<double>& y = branch.y[q];
    Axis axis = RangeOf(y, 0.06);
    if (!Drawable(axis)) throw PlotError("the values of " + std::string(kQuantities[q].column) + " cannot be drawn");
    axis.label = StateAxisLabel(kQuantities[q].state, text);
    canvas.Panel(kBoxes[q], x, axis, std::string(kStateTexts[kQuantities[q].state].title));
    // Runs of points of one stability, each joined to the next point so
    // that the line has no gap where stability changes.
    pls.col0(kBlue);
    pls.width(2.0);
    // For stabilities 1 1 0 0, the first run ends at j = 2 and draws points 0 to 2 solid; the next
    // starts at 2 and draws 2 to 3 dashed. Writing i + 1 on the left avoids unsigned wrap-around
    // for an empty branch, and a single point draws no line.
    for (std::size_t i = 0; i + 1 < branch.p.size();) {
      std::size_t j = i + 1;
      while (j + 1 < branch.p.size() && branch.stable[j] == branch.stable[i]) ++j;
      pls.lsty(branch.stable[i] ? 1 : 2);
      std::vector<PLFLT> xs(branch.p.begin() + static_cast<long>(i), branch.p.begin() + static_cast<long>(j) + 1);
      std::vector<PLFLT> ys(y.begin() + static_cast<long>(i), y.begin() + static_cast<long>(j) + 1);
      pls.line(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
      i = j;
    }
    // Style and width last in the stream until set again, and the final run may have been dashed.
    pls.lsty(1);
    pls.width(1.0);
    // Markers follow the lines so that they lie on top of them.
    for (std::size_t i = 0; i < branch.p.size(); ++i) {
      const std::string& kind = branch.kind[i];
      if (kind != "fold" && kind != "hopf" && kind != "stability-change") continue;
      PLFLT px = branch.p[i], py = y[i];
      pls.col0(kVermillion);
      pls.poin(1, &px, &py, 17);
      canvas.TextSize(0.7);
      const std::string label = kind == "fold" ? "F" : kind == "hopf" ? "H" : "S";
      // The offset is 4% of the axis span, so the label's gap is the same share of the panel
      // height whatever the quantity's scale.
      pls.ptex(px, py + 0.04 * (axis.hi - axis.lo), 0, 0, 0.5, label.c_str());
      canvas.TextSize(1.0);
    }
  }
}

}  // namespace cell::plot
