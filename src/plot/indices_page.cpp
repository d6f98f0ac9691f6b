#include "plot/indices_page.h"

#include <plstream.h>

#include <algorithm>
#include <cmath>

namespace cell::plot {

namespace {

constexpr std::size_t kColumns = 2;

std::size_t RowsFor(std::size_t panels) { return std::max<std::size_t>(1, (panels + kColumns - 1) / kColumns); }

// Panel i of a page with `rows` rows, below the title and the legend: each
// row keeps room above its panel for the title and below it for the
// parameter names or the axis label.
Box PanelBox(std::size_t i, std::size_t rows) {
  const double top = 0.86, bottom = 0.01;
  const double rowHeight = (top - bottom) / static_cast<double>(rows);
  const std::size_t row = i / kColumns, column = i % kColumns;
  const double left = column == 0 ? 0.08 : 0.575;
  const double rowTop = top - static_cast<double>(row) * rowHeight;
  return {left, left + 0.40, rowTop - rowHeight + 0.25 * rowHeight, rowTop - 0.12 * rowHeight};
}

void ErrorBar(Canvas& canvas, double x, double low, double high, double cap) {
  if (!std::isfinite(low) || !std::isfinite(high)) return;
  plstream& pls = canvas.pls();
  pls.col0(kInk);
  pls.width(1.2);
  pls.join(x, low, x, high);
  pls.join(x - cap, low, x + cap, low);
  pls.join(x - cap, high, x + cap, high);
  pls.width(1.0);
}

// The panel's title on the left above it, and its note: on the right above
// it, or with `inside` in the top right corner inside the frame, one line
// per "; "-separated part (where bars sorted largest first leave room).
void PanelHeading(Canvas& canvas, const IndexPanel& panel, bool inside = false) {
  canvas.TextSize(1.0);
  canvas.pls().mtex("t", 0.9, 0.0, 0.0, Literal(panel.title).c_str());
  canvas.TextSize(0.72);
  canvas.pls().col0(kGrey);
  if (!inside) {
    canvas.pls().mtex("t", 0.9, 1.0, 1.0, Literal(panel.note).c_str());
  } else {
    std::string rest = panel.note;
    for (double line = 1.6;; line += 1.4) {
      const std::size_t cut = rest.find("; ");
      canvas.pls().mtex("t", -line, 0.975, 1.0, Literal(rest.substr(0, cut)).c_str());
      if (cut == std::string::npos) break;
      rest = rest.substr(cut + 2);
    }
  }
  canvas.pls().col0(kInk);
  canvas.TextSize(1.0);
}

// A panel without indices: its heading and why.
void DrawEmptyPanel(Canvas& canvas, const Box& box, const IndexPanel& panel) {
  canvas.Message(box, "No indices", panel.message);
  PanelHeading(canvas, panel);
}

void DrawSobolPanel(Canvas& canvas, const Box& box, const IndexPanel& panel) {
  const std::size_t shown = std::min(panel.names.size(), kBarsPerPanel);
  std::vector<double> values = {0.0, 1.0};
  for (std::size_t i = 0; i < shown; ++i) {
    for (const double v : {panel.first[i], panel.firstLow[i], panel.firstHigh[i], panel.second[i],
                           panel.secondLow[i], panel.secondHigh[i]}) {
      values.push_back(v);
    }
  }
  Axis x{0, static_cast<double>(std::max<std::size_t>(shown, 1)), false, {}};
  Axis y = RangeOf(values, 0.04, true);
  canvas.Panel(box, x, y, "", false);
  PanelHeading(canvas, panel, true);
  constexpr double kBarWidth = 0.36;
  for (std::size_t i = 0; i < shown; ++i) {
    const double s1Centre = static_cast<double>(i) + 0.5 - kBarWidth / 2 - 0.01;
    const double stCentre = static_cast<double>(i) + 0.5 + kBarWidth / 2 + 0.01;
    canvas.Bar(s1Centre - kBarWidth / 2, s1Centre + kBarWidth / 2, panel.first[i], kBlue);
    canvas.Bar(stCentre - kBarWidth / 2, stCentre + kBarWidth / 2, panel.second[i], kOrange);
    ErrorBar(canvas, s1Centre, panel.firstLow[i], panel.firstHigh[i], kBarWidth / 4);
    ErrorBar(canvas, stCentre, panel.secondLow[i], panel.secondHigh[i], kBarWidth / 4);
  }
  canvas.ZeroLine();
  canvas.TextSize(0.62);
  for (std::size_t i = 0; i < shown; ++i) {
    canvas.pls().mtex("b", 1.3, (static_cast<double>(i) + 0.5) / static_cast<double>(shown), 0.5,
                      Literal(panel.names[i]).c_str());
  }
  canvas.TextSize(1.0);
}

void DrawMorrisPanel(Canvas& canvas, const Box& box, const IndexPanel& panel) {
  std::vector<double> xs = {0.0}, ys = {0.0};
  for (std::size_t i = 0; i < panel.names.size(); ++i) {
    xs.push_back(panel.firstHigh[i]);
    xs.push_back(panel.first[i]);
    ys.push_back(panel.second[i]);
  }
  // Room on the right for the labels of the points furthest out.
  Axis x = RangeOf(xs, 0.06, true);
  x.hi += 0.1 * (x.hi - x.lo);
  Axis y = RangeOf(ys, 0.08, true);
  x.label = "mu*";
  y.label = "sigma";
  canvas.Panel(box, x, y, "", true);
  PanelHeading(canvas, panel);
  plstream& pls = canvas.pls();
  // The mu* intervals as horizontal bars behind the points.
  for (std::size_t i = 0; i < panel.names.size(); ++i) {
    if (!std::isfinite(panel.firstLow[i]) || !std::isfinite(panel.firstHigh[i])) continue;
    pls.col0(kGrey);
    pls.width(1.0);
    pls.join(panel.firstLow[i], panel.second[i], panel.firstHigh[i], panel.second[i]);
  }
  pls.width(1.0);
  // Points, the most influential labelled: the first kBarsPerPanel, each
  // unless a label already stands where its own would go (in a crowd near
  // the origin only the most influential one is named).
  const double dx = (x.hi - x.lo) * 0.012;
  std::vector<std::pair<double, double>> placed;  // label positions as fractions of the panel
  for (std::size_t i = 0; i < panel.names.size(); ++i) {
    canvas.Series({panel.first[i]}, {panel.second[i]}, i < kBarsPerPanel ? kBlue : kGrey, 0);
    const double fx = (panel.first[i] - x.lo) / (x.hi - x.lo), fy = (panel.second[i] - y.lo) / (y.hi - y.lo);
    const bool crowded = std::any_of(placed.begin(), placed.end(), [&](const auto& p) {
      return std::fabs(p.first - fx) < 0.09 && std::fabs(p.second - fy) < 0.07;
    });
    if (i < kBarsPerPanel && !crowded) {
      placed.emplace_back(fx, fy);
      canvas.TextSize(0.7);
      pls.col0(kInk);
      pls.ptex(panel.first[i] + dx, panel.second[i], 1, 0, 0.0, Literal(panel.names[i]).c_str());
      canvas.TextSize(1.0);
    }
  }
}

}  // namespace

void IndexPageSize(std::size_t panels, int& width, int& height) {
  width = 1500;
  // Text sizes follow the page height: below two rows of panels the page
  // keeps the height of two, and one row of panels takes all of it.
  height = 260 + 330 * static_cast<int>(std::max<std::size_t>(2, RowsFor(std::min(panels, kPanelsPerPage))));
}

void DrawIndexPages(const std::vector<Canvas*>& canvases, IndexKind kind, const std::string& title,
                    const std::string& subtitle, const std::vector<IndexPanel>& panels) {
  const std::size_t pages = std::max<std::size_t>(1, (panels.size() + kPanelsPerPage - 1) / kPanelsPerPage);
  for (std::size_t page = 0; page < pages; ++page) {
    Canvas& canvas = *canvases[std::min(page, canvases.size() - 1)];
    canvas.NewPage();
    const std::string pageTitle = pages > 1 ? title + " (" + std::to_string(page + 1) + "/" + std::to_string(pages) + ")" : title;
    canvas.PageTitle(pageTitle, subtitle);
    const std::size_t first = page * kPanelsPerPage;
    const std::size_t count = std::min(kPanelsPerPage, panels.size() - first);
    const std::size_t rows = RowsFor(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Box box = PanelBox(i, rows);
      if (panels[first + i].names.empty()) {
        DrawEmptyPanel(canvas, box, panels[first + i]);
      } else if (kind == IndexKind::kSobol) {
        DrawSobolPanel(canvas, box, panels[first + i]);
      } else {
        DrawMorrisPanel(canvas, box, panels[first + i]);
      }
    }
    if (kind == IndexKind::kSobol) {
      canvas.pls().vpor(0.075, 0.975, 0.875, 0.905);
      canvas.pls().wind(0, 1, 0, 1);
      canvas.Legend({"S1, first-order index", "ST, total index", "95% interval"}, {kBlue, kOrange, kInk}, {-1, -1, -1},
                    Canvas::kCentred, 3);
    }
  }
}

}  // namespace cell::plot
