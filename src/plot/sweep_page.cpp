/*
 * Draws a planned sweep as one page, either as lines in five quantity panels with a key in the
 * sixth place, or as a grid of scatter panels for a sampled design. Both functions take a finished
 * plan, write the subtitle from its texts, work out axis ranges from its values and throw
 * PlotError when a range cannot be drawn. They share the mapping from sweep quantities to state
 * texts, so that titles and labels agree. The order of calls matters, because text, legend and
 * colour bar are placed in whatever viewport and window were set last.
 */
#include <plstream.h>

#include <algorithm>
#include <cmath>

#include "plot/page_layout.h"
#include "plot/plot_pages.h"

namespace cell::plot {

namespace {

// Lines up to this many get a colour of the palette each and a legend entry;
// more get colours of the continuous scale and a colour bar.
constexpr std::size_t kLegendLines = 8;

// The sweep's quantities (SweepQuantity) as kStateTexts orders them.
constexpr std::array<std::size_t, kSweepQuantityCount> kSweepStates = {kStateNa, kStateK, kStateCl, kStateU, kStateVA};

// The colour bar of many lines in `box`: one cell per line, from the first
// value at the bottom to the last at the top, every few of them labelled.
void ColourBar(Canvas& canvas, const Box& box, const SweepPlan& plan) {
  // Needs at least two lines, since the colour fraction and the label spacing divide by n - 1 and
  // would otherwise divide by zero. DrawSweepPage comes here only with more than kLegendLines.
  const std::size_t n = plan.lines.size();
  plstream& pls = canvas.pls();
  const Box bar{box.left + 0.22 * (box.right - box.left), box.left + 0.30 * (box.right - box.left), box.bottom,
                box.top};
  pls.vpor(bar.left, bar.right, bar.bottom, bar.top);
  pls.wind(0, 1, 0, static_cast<PLFLT>(n));
  for (std::size_t i = 0; i < n; ++i) {
    PLFLT x[4] = {0, 1, 1, 0};
    PLFLT y[4] = {static_cast<PLFLT>(i), static_cast<PLFLT>(i), static_cast<PLFLT>(i + 1), static_cast<PLFLT>(i + 1)};
    pls.col0(ScaleColour(static_cast<double>(i) / static_cast<double>(n - 1)));
    pls.fill(4, x, y);
  }
  pls.col0(kInk);
  pls.box("bc", 0, 0, "bc", 0, 0);
  // About eight labels: the first and the last line and evenly between,
  // in page coordinates (text outside the viewport would be clipped).
  pls.vpor(0, 1, 0, 1);
  pls.wind(0, 1, 0, 1);
  // Labels need 0.026 of page height each. A bar 0.1 high gives 3 whole steps, so 4 labels. The
  // minimum of two below keeps labels - 1 from being zero.
  const auto room = static_cast<std::size_t>((bar.top - bar.bottom) / 0.026) + 1;  // labels that fit
  const std::size_t labels = std::max<std::size_t>(2, std::min<std::size_t>({n, 8, room}));
  canvas.TextSize(0.75);
  for (std::size_t k = 0; k < labels; ++k) {
    const std::size_t i = (k * (n - 1) + (labels - 1) / 2) / (labels - 1);
    // The added half puts the label at the middle of its cell, not at its lower edge.
    const double y = bar.bottom + (static_cast<double>(i) + 0.5) / static_cast<double>(n) * (bar.top - bar.bottom);
    pls.join(bar.right, y, bar.right + 0.006, y);
    pls.ptex(bar.right + 0.01, y, 1, 0, 0, Literal(plan.lines[i].label).c_str());
  }
  canvas.TextSize(1.0);
}

}  // namespace

void DrawSweepPage(Canvas& canvas, const SweepPlan& plan, const PageText& text) {
  canvas.NewPage();
  // The state at the end of each run, which need not be a steady state.
  std::string subtitle = (plan.endTime.empty() ? "State at the end of each run" : "State at " + plan.endTime +
                                                                                      ", the end of each run (not a steady state),") +
                         " against " + plan.xName + (plan.logX ? " (log scale)" : "");
  if (!plan.lineName.empty()) subtitle += ", one line per value of " + plan.lineName;
  if (!plan.slice.empty()) subtitle += "; only the points with " + plan.slice;
  canvas.PageTitle(text.title, subtitle);

  std::vector<double> xs;
  for (const auto& line : plan.lines) xs.insert(xs.end(), line.x.begin(), line.x.end());
  Axis x = RangeOf(xs, 0.04);
  // On a log axis the margin has to be a factor, not a difference. Values from 1 to 100 give pad =
  // 100^0.04, about 1.20, and an axis from about 0.83 to 120. Taking xs.front() is sound because
  // logX is set only for three or more distinct values.
  if (plan.logX) {
    double lo = xs.front(), hi = xs.front();
    for (const double v : xs) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    const double pad = std::pow(hi / lo, 0.04);
    x = {lo / pad, hi * pad, true, {}};
  }
  // With an extreme span hi / lo overflows to infinity, and the padded ends become 0 and infinity.
  // The log case therefore tests that both ends are finite and the lower one positive.
  const bool xDrawable = plan.logX ? std::isfinite(x.lo) && std::isfinite(x.hi) && x.lo > 0 && x.lo < x.hi : Drawable(x);
  if (!xDrawable) throw PlotError("the values of " + plan.xName + " reach beyond what an axis can show (1E306)");
  x.label = plan.xName;

  const std::string at = plan.endTime.empty() ? " at the end" : " at " + plan.endTime;
  std::array<std::string, kSweepQuantityCount> titles, labels;
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    titles[q] = std::string(kStateTexts[kSweepStates[q]].title) + at;
    labels[q] = StateAxisLabel(kSweepStates[q], text);
  }
  constexpr const auto& kBoxes = kSixPanels;
  const bool scale = plan.lines.size() > kLegendLines;
  const auto& palette = SeriesColours();
  const auto colourOf = [&](std::size_t i) {
    if (!scale) return palette[i % palette.size()];
    return ScaleColour(static_cast<double>(i) / static_cast<double>(plan.lines.size() - 1));
  };
  // Lines on the continuous scale share symbol 0 and differ by colour alone. Otherwise six symbols
  // repeat, so the seventh and eighth lines take 0 and 1 again.
  const auto symbolOf = [&](std::size_t i) { return scale ? 0 : static_cast<int>(i % 6); };
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    std::vector<double> ys;
    // The values of all lines are pooled, so the lines of a panel share one y range. NaN entries
    // from points without this quantity are among them.
    for (const auto& line : plan.lines) ys.insert(ys.end(), line.y[q].begin(), line.y[q].end());
    Axis y = RangeOf(ys, 0.06);
    if (!Drawable(y)) throw PlotError("the values of " + labels[q] + " reach beyond what an axis can show (1E306)");
    y.label = labels[q];
    canvas.Panel(kBoxes[q], x, y, titles[q]);
    for (std::size_t i = 0; i < plan.lines.size(); ++i) {
      canvas.Series(plan.lines[i].x, plan.lines[i].y[q], colourOf(i), symbolOf(i));
    }
  }

  // The sixth place: what was left out, then the legend or colour bar.
  const Box& sixth = kBoxes[5];
  // The upper edge of the space still free. Each note moves it down by its own height and a gap of
  // 0.01, and the key gets what remains.
  double top = sixth.top;
  for (const std::string& note : plan.notes) {
    const std::string sentence = std::string(1, static_cast<char>(std::toupper(note[0]))) + note.substr(1) + ".";
    top = canvas.TextLines({sixth.left, sixth.right, sixth.bottom, top}, sentence, 0.75, kGrey) - 0.01;
  }
  // Without a second parameter there is just one line, which needs no key.
  if (plan.lineName.empty()) return;
  const Box rest{sixth.left, sixth.right, sixth.bottom, top};
  if (scale) {
    // A viewport and window over the whole page make the coordinates below page coordinates, the
    // same ones the boxes use.
    canvas.pls().vpor(0, 1, 0, 1);
    canvas.pls().wind(0, 1, 0, 1);
    canvas.TextSize(0.9);
    canvas.pls().col0(kInk);
    canvas.pls().ptex(0.5 * (rest.left + rest.right), rest.top - 0.02, 1, 0, 0.5,
                      Literal(std::to_string(plan.lines.size()) + " lines, by " + plan.lineName).c_str());
    canvas.TextSize(1.0);
    // The box is moved down by 0.04 at both ends, which leaves room for the heading and keeps the
    // bar's height.
    ColourBar(canvas, {rest.left, rest.right, rest.bottom - 0.04, rest.top - 0.04}, plan);
    return;
  }
  std::vector<std::string> names;
  std::vector<Colour> lineColours;
  std::vector<int> symbols;
  for (std::size_t i = 0; i < plan.lines.size(); ++i) {
    names.push_back(plan.lines[i].label);
    lineColours.push_back(colourOf(i));
    symbols.push_back(symbolOf(i));
  }
  // The legend is centred in the current viewport, so the remaining box is made the viewport
  // first.
  canvas.pls().vpor(rest.left, rest.right, rest.bottom, rest.top);
  canvas.pls().wind(0, 1, 0, 1);
  canvas.Legend(names, lineColours, symbols, Canvas::kCentred, 1);
}

// Lays out one row per quantity, from the top down, and one column per parameter, up to
// kSampleColumns. Further parameters are not drawn, and the subtitle then says how many are shown.
void DrawSamplePage(Canvas& canvas, const SamplePlan& plan, const PageText& text) {
  canvas.NewPage();
  const std::size_t columns = std::min(plan.parameters.size(), kSampleColumns);
  std::string subtitle = std::to_string(plan.x.empty() ? 0 : plan.x[0].size()) + " sampled points, the state at " +
                         (plan.endTime.empty() ? "the end of each run" : plan.endTime + ", the end of each run") +
                         " (not a steady state), against each sampled parameter";
  if (columns < plan.parameters.size()) subtitle += " (the first " + std::to_string(columns) + ")";
  // The concentrations' unit is given once here, as the row labels carry only the symbol.
  subtitle += "; " + ConcentrationLabel("Na, K, Cl", text);
  for (const std::string& note : plan.notes) subtitle += "; " + note;
  canvas.PageTitle(text.title, subtitle);
  // Short labels: a row is too low for a concentration's unit.
  std::array<std::string, kSweepQuantityCount> labels;
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    labels[q] = kStateTexts[kSweepStates[q]].concentration ? std::string(kStateTexts[kSweepStates[q]].symbol)
                                                           : StateAxisLabel(kSweepStates[q], text);
  }
  const double left = 0.07, right = 0.98, bottom = 0.07, top = 0.86;
  const double width = (right - left) / static_cast<double>(columns);
  const double height = (top - bottom) / static_cast<double>(kSweepQuantityCount);
  const auto& palette = SeriesColours();
  for (int q = 0; q < kSweepQuantityCount; ++q) {
    // One y range serves the whole row, so its panels can be compared across. The x range of a
    // column comes from the same values in every row, so the columns line up too.
    Axis y = RangeOf(plan.y[q], 0.06);
    if (!Drawable(y)) throw PlotError("the values of " + labels[q] + " reach beyond what an axis can show (1E306)");
    y.label = labels[q];
    for (std::size_t p = 0; p < columns; ++p) {
      Axis x = RangeOf(plan.x[p], 0.04);
      if (!Drawable(x)) throw PlotError("the values of " + plan.parameters[p] + " reach beyond what an axis can show (1E306)");
      // Parameter names stand under the bottom row only, and quantity names beside the first
      // column only.
      x.label = q == kSweepQuantityCount - 1 ? plan.parameters[p] : "";
      if (p > 0) y.label = "";
      // Rows count downwards from top. With five rows the height is 0.158, so the first row's
      // panels run from 0.732 to 0.848; the offsets leave gaps for numbers and labels.
      const Box box{left + width * static_cast<double>(p) + 0.03, left + width * static_cast<double>(p + 1) - 0.005,
                    top - height * static_cast<double>(q + 1) + 0.03, top - height * static_cast<double>(q) - 0.012};
      canvas.Panel(box, x, y, "", q == kSweepQuantityCount - 1);
      canvas.Dots(plan.x[p], plan.y[q], palette[static_cast<std::size_t>(q) % palette.size()]);
    }
    y.label = labels[q];
  }
}

}  // namespace cell::plot
