#include <plstream.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "plot/plot_pages.h"

namespace cell::plot {

namespace {

std::string Shortest(double v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

void DrawSweepPage(Canvas& canvas, const SweepPlan& plan, const PageText& text) {
  canvas.NewPage();
  std::string subtitle = "Final state against " + plan.xName + (plan.logX ? " (log scale)" : "");
  if (!plan.lineName.empty()) subtitle += ", one line per value of " + plan.lineName;
  canvas.PageTitle(text.title, subtitle);

  std::vector<double> xs;
  for (const auto& line : plan.lines) xs.insert(xs.end(), line.x.begin(), line.x.end());
  Axis x = RangeOf(xs, 0.04);
  if (plan.logX) {
    double lo = xs.front(), hi = xs.front();
    for (const double v : xs) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double pad = std::pow(hi / lo, 0.04);
    x = {lo / pad, hi * pad, true, {}};
  }
  x.label = plan.xName;

  const std::string conc = " (" + text.concUnit + ")";
  const std::array<std::string, kSweepQuantityCount> titles = {"Final na", "Final k", "Final cl", "Membrane potential",
                                                               "Relative cell volume"};
  const std::array<std::string, kSweepQuantityCount> labels = {"na" + conc, "k" + conc, "cl" + conc, "U (mV)",
                                                               "(V/A)·1000"};
  constexpr std::array<Box, 6> kBoxes = {{{0.075, 0.335, 0.53, 0.855},
                                          {0.405, 0.665, 0.53, 0.855},
                                          {0.735, 0.975, 0.53, 0.855},
                                          {0.075, 0.335, 0.09, 0.415},
                                          {0.405, 0.665, 0.09, 0.415},
                                          {0.735, 0.975, 0.09, 0.415}}};
  const auto& colours = SeriesColours();
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    std::vector<double> ys;
    for (const auto& line : plan.lines) ys.insert(ys.end(), line.y[q].begin(), line.y[q].end());
    Axis y = RangeOf(ys, 0.06);
    y.label = labels[q];
    canvas.Panel(kBoxes[q], x, y, titles[q]);
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
      canvas.Series(plan.lines[i].x, plan.lines[i].y[q], colours[i % colours.size()],
                    static_cast<int>(i / colours.size()) % 6);
    }
  }

  // The sixth place holds the legend of the lines.
  if (plan.lineName.empty()) return;
  constexpr std::size_t kShown = 12;
  std::vector<std::string> names;
  std::vector<Colour> lineColours;
  std::vector<int> symbols;
  for (std::size_t i = 0; i < plan.lines.size() && i < kShown; ++i) {
    names.push_back(plan.lineName + " = " + Shortest(plan.lines[i].secondValue.value_or(0)));
    lineColours.push_back(colours[i % colours.size()]);
    symbols.push_back(static_cast<int>(i / colours.size()) % 6);
  }
  if (plan.lines.size() > kShown) {
    names.push_back("... " + std::to_string(plan.lines.size() - kShown) + " more");
    lineColours.push_back(kBackground);
    symbols.push_back(-1);
  }
  canvas.pls().vpor(kBoxes[5].left, kBoxes[5].right, kBoxes[5].bottom, kBoxes[5].top);
  canvas.pls().wind(0, 1, 0, 1);
  canvas.Legend(names, lineColours, symbols, Canvas::kCentred, 1);
}

}  // namespace cell::plot
