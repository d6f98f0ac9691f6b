/*
 * Draws a finished fit as a stack of panels, one for each measured column and a last one for all
 * residuals, and writes it as PNG, SVG and PDF. DrawFitPictures reruns the model once at the best
 * fit to get a course at every step, then lets DrawFit paint that same course on one canvas per
 * format. The finished pictures stay in memory until all three exist and are then handed to
 * ReplaceFiles together. Layout is asked both for the page height and for the panel boxes, so the
 * two agree.
 */
#include "fit/fit_plot.h"

#include <plstream.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/file_replace.h"
#include "plot/page_layout.h"
#include "plot/plot_canvas.h"
#include "plot/plot_text.h"

namespace cell::fit {

namespace {

using plot::Axis;
using plot::Box;
using plot::Canvas;
using plot::Colour;

// Width of the page; the text size follows from it through kTextPageHeight, while the page's
// height grows with the number of panels.
constexpr int kWidth = 1000;
constexpr int kPanelHeight = 200;
// Text as on a 4:3 page as wide (plot::TextPageHeight), however many panels
// are stacked.
constexpr int kTextPageHeight = kWidth * 3 / 4;

// The measured quantities (Quantity) as the pictures name them (kStateTexts).
constexpr std::array<std::size_t, kQuantityCount> kStateOf = {plot::kStateNa, plot::kStateK,  plot::kStateL,
                                                              plot::kStateCl, plot::kStateVA, plot::kStateU};

// The extra panel is the one for the residuals, which DrawFit finds as layout.panels.back().
plot::StackedPanels Layout(const FitProblem& problem) {
  return plot::StackPanels(problem.data().columns.size() + 1, kPanelHeight, kTextPageHeight);
}

std::string G(double x, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

// Markers at the points, without a line.
void Markers(Canvas& canvas, const std::vector<double>& x, const std::vector<double>& y, Colour colour) {
  // Returns before touching the canvas, so a column without points leaves colour and text size as
  // they were. After drawing, both are put back for the next caller.
  if (x.empty()) return;
  canvas.pls().col0(colour);
  canvas.TextSize(0.75);
  canvas.pls().string(static_cast<PLINT>(x.size()), x.data(), y.data(), "●");
  canvas.TextSize(1.0);
  canvas.pls().col0(plot::kInk);
}

// The standard error is added just for determined parameters; an undetermined one shows its bare
// estimate.
std::string Subtitle(const FitProblem& problem, const FitResult& result) {
  std::string s = "chi-square " + G(result.chiSquare, 4) + ", n = " + std::to_string(problem.ResidualCount());
  for (std::size_t j = 0; j < problem.ParameterCount(); ++j) {
    s += "  ·  " + problem.params()[j].name + " = " + G(result.estimate[j], 4);
    if (result.determined[j]) s += " ± " + G(result.standardError[j], 2);
    if (result.atBound[j] != 0) s += " (at bound)";
  }
  return s;
}

// Paints the whole page in a fixed order: title, one panel for each column, residual panel,
// legend. The first loop also collects the residuals by column in rx and ry, which the last panel
// needs, because its axis must span all columns before any residual is drawn.
void DrawFit(Canvas& canvas, const FitProblem& problem, const FitResult& result, const ModelCourse& course,
             const std::string& dataName) {
  const Measurements& data = problem.data();
  const plot::StackedPanels layout = Layout(problem);
  const plot::PageText units;  // the pictures' units: mmol/l, model time

  canvas.NewPage();
  canvas.PageTitle("Fit of " + [&] {
    std::string names;
    for (const FitParameter& p : problem.params()) names += (names.empty() ? "" : ", ") + p.name;
    return names;
  }() + " to " + dataName, Subtitle(problem, result));

  std::vector<double> courseT;
  // FullCourse asks for every step from 0 on, so the index in course.values is the step number and
  // i * kStepLength its model time.
  for (std::size_t i = 0; i < course.values.size(); ++i) courseT.push_back(static_cast<double>(i) * kStepLength);
  // The measuring times count towards the axis too, since a time may lie a little past the step
  // nearest to it and its marker would otherwise be left out of the range.
  std::vector<double> allT = courseT;
  allT.insert(allT.end(), data.t.begin(), data.t.end());
  const Axis time = plot::RangeOf(allT, 0.02);
  // The panels share the time axis; its label goes under the last one.
  Axis timeLabelled = time;
  timeLabelled.label = plot::TimeLabel(units);

  const std::vector<Colour>& colours = plot::SeriesColours();
  std::vector<std::vector<double>> rx(data.columns.size()), ry(data.columns.size());
  // s, the residual standard deviation, stands in for the missing sd values; 1 leaves the
  // residuals as they are.
  const double scale = result.varianceEstimated ? std::sqrt(result.residualVariance) : 1.0;
  for (std::size_t c = 0; c < data.columns.size(); ++c) {
    const Quantity q = data.columns[c];
    const auto qi = static_cast<std::size_t>(q);
    std::vector<double> x, y, lo, hi, curve;
    for (std::size_t i = 0; i < data.observations.size(); ++i) {
      const Observation& o = data.observations[i];
      if (o.quantity != q) continue;
      x.push_back(data.t[o.row]);
      y.push_back(o.value);
      lo.push_back(o.value - o.sd);
      hi.push_back(o.value + o.sd);
      // Residuals are matched to observations by position; an observation past the end of the list
      // is still drawn as a point but gets no residual.
      if (i < result.residuals.size()) {
        rx[c].push_back(data.t[o.row]);
        // A residual whose value has an sd is already divided by it, so only the others are
        // divided by s: a raw 0.6 with s = 0.3 is drawn at 2. This puts both kinds on one scale.
        ry[c].push_back(result.residuals[i] / (o.sd > 0 ? 1.0 : scale));
      }
    }
    for (const StateValues& v : course.values) curve.push_back(v[qi]);
    // The axis covers the curve and the ends of the bars, not just the points, so that no bar runs
    // out of its panel.
    std::vector<double> range = curve;
    range.insert(range.end(), lo.begin(), lo.end());
    range.insert(range.end(), hi.begin(), hi.end());
    Axis y_axis = plot::RangeOf(range, 0.08);
    y_axis.label = plot::StateAxisLabel(kStateOf[qi], units);
    const std::string title(plot::kStateTexts[kStateOf[qi]].title);
    canvas.Panel(layout.panels[c], time, y_axis,
                 c == 0 ? title + ": measured (points, bars ± sd) and fitted (line)" : title, true);
    const Colour colour = colours[c % colours.size()];
    canvas.Series(courseT, curve, colour, -1);
    canvas.pls().col0(plot::kInk);
    canvas.pls().width(1.2);
    std::vector<double> bx, blo, bhi;
    // A value with sd 0 has lo equal to hi and gets no bar, just its marker.
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (hi[i] > lo[i]) {
        bx.push_back(x[i]);
        blo.push_back(lo[i]);
        bhi.push_back(hi[i]);
      }
    }
    if (!bx.empty()) canvas.pls().erry(static_cast<PLINT>(bx.size()), bx.data(), blo.data(), bhi.data());
    canvas.pls().width(1.0);
    // Drawn after the bars and the curve so that the points lie on top of them.
    Markers(canvas, x, y, plot::kInk);
  }

  // Residuals, all columns in one panel on one scale.
  std::vector<double> allR;
  // One axis for all columns is possible because dividing by sd or s has removed the units.
  for (const auto& r : ry) allR.insert(allR.end(), r.begin(), r.end());
  Axis r_axis = plot::RangeOf(allR, 0.1, true);
  const bool weighted = data.allSd;
  r_axis.label = weighted ? "residual / sd" : (data.anySd ? "residual / sd (or s)" : "residual / s");
  canvas.Panel(layout.panels.back(), timeLabelled, r_axis,
               weighted ? "Residuals: (model − measured) / sd"
                        : "Residuals: (model − measured) / s, s = " + G(scale, 3),
               true);
  canvas.ZeroLine();
  for (std::size_t c = 0; c < data.columns.size(); ++c) Markers(canvas, rx[c], ry[c], colours[c % colours.size()]);
  // Which colour is which quantity, in a row of its own under the panel,
  // where it hides no point: the colour of its fitted line and residuals.
  if (data.columns.size() > 1) {
    // With a single column there is nothing to tell apart. The colours use the same index and
    // wrap-around as the curves and residual markers, so the three must change together.
    std::vector<std::string> names;
    std::vector<Colour> legendColours;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
      names.emplace_back(plot::kStateTexts[kStateOf[static_cast<std::size_t>(data.columns[c])]].title);
      legendColours.push_back(colours[c % colours.size()]);
    }
    const Box& row = layout.legend;
    // Replaces the residual panel's viewport and coordinates with the legend row and a 0 to 1
    // window, so anything meant for that panel has to be drawn before this.
    canvas.pls().vpor(row.left, row.right, row.bottom, row.top);
    canvas.pls().wind(0, 1, 0, 1);
    canvas.Legend(names, legendColours, std::vector<int>(names.size(), 0), Canvas::kCentred,
                  static_cast<int>(names.size()));
  }
}

}  // namespace

void DrawFitPictures(const std::string& dir, const FitProblem& problem, const FitResult& result,
                     const std::string& dataName) {
  // The fit keeps model values at the measuring times, while the curve needs all the steps between
  // them, hence one more run, which also adds to the problem's run count.
  const ModelCourse course = problem.FullCourse(result.internal);
  if (!course.ok) throw plot::PlotError("the fitted run failed when it was repeated: " + course.failure);
  const int height = Layout(problem).height;
  const std::pair<const char*, plot::OutputFormat> formats[] = {
      {"fit.png", plot::OutputFormat::Png}, {"fit.svg", plot::OutputFormat::Svg}, {"fit.pdf", plot::OutputFormat::Pdf}};
  // Drawn in memory, then the three files written whole, together or not at all.
  std::vector<std::string> pictures;
  // Filled in a second loop, when pictures has stopped growing, so its strings stay where they are
  // until ReplaceFiles has returned.
  std::vector<FileContent> files;
  for (const auto& [name, format] : formats) {
    Canvas canvas(format, kWidth, height, kTextPageHeight);
    // The title shows the file name without its directories.
    DrawFit(canvas, problem, result, course, std::filesystem::path(dataName).filename().string());
    pictures.push_back(canvas.Finish());
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    files.push_back({(std::filesystem::path(dir) / formats[i].first).string(), pictures[i]});
  }
  // ReplaceFiles returns an error text on failure and nothing on success.
  if (const auto error = ReplaceFiles(files, "cellfit")) throw plot::PlotError(*error);
}

}  // namespace cell::fit
