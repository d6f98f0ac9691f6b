#include "fit/fit_plot.h"

#include <plstream.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "base/file_replace.h"
#include "plot/plot_canvas.h"

namespace cell::fit {

namespace {

using plot::Axis;
using plot::Box;
using plot::Canvas;
using plot::Colour;

constexpr int kWidth = 1000;
constexpr int kPanelHeight = 260;
constexpr int kMargins = 190;  // title and axis labels, in pixels

std::string G(double x, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, x);
  return text;
}

// Markers at the points, without a line.
void Markers(Canvas& canvas, const std::vector<double>& x, const std::vector<double>& y, Colour colour) {
  if (x.empty()) return;
  canvas.pls().col0(colour);
  canvas.TextSize(0.75);
  canvas.pls().string(static_cast<PLINT>(x.size()), x.data(), y.data(), "●");
  canvas.TextSize(1.0);
  canvas.pls().col0(plot::kInk);
}

std::string Subtitle(const FitProblem& problem, const FitResult& result) {
  std::string s = "chi-square " + G(result.chiSquare, 4) + ", n = " + std::to_string(problem.ResidualCount());
  for (std::size_t j = 0; j < problem.ParameterCount(); ++j) {
    s += "  ·  " + problem.params()[j].name + " = " + G(result.estimate[j], 4);
    if (result.determined[j]) s += " ± " + G(result.standardError[j], 2);
    if (result.atBound[j] != 0) s += " (at bound)";
  }
  return s;
}

void DrawFit(Canvas& canvas, const FitProblem& problem, const FitResult& result, const ModelCourse& course,
             const std::string& dataName) {
  const Measurements& data = problem.data();
  const std::size_t panels = data.columns.size() + 1;
  const double pageHeight = static_cast<double>(kPanelHeight * panels + kMargins);
  // Each panel's slot ends below it in room for the x axis' labels.
  const double top = 1.0 - 135.0 / pageHeight, bottom = 0.0;
  const double slot = (top - bottom) / static_cast<double>(panels);
  const double gap = 72.0 / pageHeight;

  canvas.NewPage();
  canvas.PageTitle("Fit of " + [&] {
    std::string names;
    for (const FitParameter& p : problem.params()) names += (names.empty() ? "" : ", ") + p.name;
    return names;
  }() + " to " + dataName, Subtitle(problem, result));

  std::vector<double> courseT;
  for (std::size_t i = 0; i < course.values.size(); ++i) courseT.push_back(static_cast<double>(i) * kStepLength);
  std::vector<double> allT = courseT;
  allT.insert(allT.end(), data.t.begin(), data.t.end());
  Axis time = plot::RangeOf(allT, 0.02);
  time.label = "t (model time)";

  const std::vector<Colour>& colours = plot::SeriesColours();
  std::vector<std::vector<double>> rx(data.columns.size()), ry(data.columns.size());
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
      if (i < result.residuals.size()) {
        rx[c].push_back(data.t[o.row]);
        ry[c].push_back(result.residuals[i] / (o.sd > 0 ? 1.0 : scale));
      }
    }
    for (const StateValues& v : course.values) curve.push_back(v[qi]);
    std::vector<double> range = curve;
    range.insert(range.end(), lo.begin(), lo.end());
    range.insert(range.end(), hi.begin(), hi.end());
    Axis y_axis = plot::RangeOf(range, 0.08);
    y_axis.label = std::string(kQuantityLabels[qi]);
    const double panelTop = top - static_cast<double>(c) * slot;
    const Box box{0.1, 0.97, panelTop - slot + gap, panelTop};
    canvas.Panel(box, time, y_axis,
                 c == 0 ? std::string(kQuantityNames[qi]) + ": measured (points, bars ± sd) and fitted (line)"
                        : std::string(kQuantityNames[qi]),
                 true);
    const Colour colour = colours[c % colours.size()];
    canvas.Series(courseT, curve, colour, -1);
    canvas.pls().col0(plot::kInk);
    canvas.pls().width(1.2);
    std::vector<double> bx, blo, bhi;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (hi[i] > lo[i]) {
        bx.push_back(x[i]);
        blo.push_back(lo[i]);
        bhi.push_back(hi[i]);
      }
    }
    if (!bx.empty()) canvas.pls().erry(static_cast<PLINT>(bx.size()), bx.data(), blo.data(), bhi.data());
    canvas.pls().width(1.0);
    Markers(canvas, x, y, plot::kInk);
  }

  // Residuals, all columns in one panel on one scale.
  std::vector<double> allR;
  for (const auto& r : ry) allR.insert(allR.end(), r.begin(), r.end());
  Axis r_axis = plot::RangeOf(allR, 0.1, true);
  const bool weighted = data.allSd;
  r_axis.label = weighted ? "residual / sd" : (data.anySd ? "residual / sd (or s)" : "residual / s");
  const double panelTop = top - static_cast<double>(data.columns.size()) * slot;
  canvas.Panel({0.1, 0.97, panelTop - slot + gap, panelTop}, time, r_axis,
               weighted ? "Residuals: (model − measured) / sd"
                        : "Residuals: (model − measured) / s, s = " + G(scale, 3),
               true);
  canvas.ZeroLine();
  for (std::size_t c = 0; c < data.columns.size(); ++c) Markers(canvas, rx[c], ry[c], colours[c % colours.size()]);
  // Which colour is which column: coloured names at the panel's top right.
  if (data.columns.size() > 1) {
    canvas.TextSize(0.9);
    for (std::size_t c = data.columns.size(); c-- > 0;) {
      canvas.pls().col0(colours[c % colours.size()]);
      const double at = 1.0 - 0.09 * static_cast<double>(data.columns.size() - 1 - c);
      const std::string label = "● " + std::string(kQuantityNames[static_cast<std::size_t>(data.columns[c])]);
      canvas.pls().mtex("t", 0.9, at, 1.0, plot::Literal(label).c_str());
    }
    canvas.TextSize(1.0);
    canvas.pls().col0(plot::kInk);
  }
}

}  // namespace

void DrawFitPictures(const std::string& dir, const FitProblem& problem, const FitResult& result,
                     const std::string& dataName) {
  const ModelCourse course = problem.FullCourse(result.internal);
  if (!course.ok) throw plot::PlotError("the fitted run failed when it was repeated: " + course.failure);
  const int height = kPanelHeight * static_cast<int>(problem.data().columns.size() + 1) + kMargins;
  const std::pair<const char*, plot::OutputFormat> formats[] = {
      {"fit.png", plot::OutputFormat::Png}, {"fit.svg", plot::OutputFormat::Svg}, {"fit.pdf", plot::OutputFormat::Pdf}};
  // Drawn in memory, then the three files written whole, together or not at all.
  std::vector<std::string> pictures;
  std::vector<FileContent> files;
  for (const auto& [name, format] : formats) {
    Canvas canvas(format, kWidth, height);
    DrawFit(canvas, problem, result, course, std::filesystem::path(dataName).filename().string());
    pictures.push_back(canvas.Finish());
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    files.push_back({(std::filesystem::path(dir) / formats[i].first).string(), pictures[i]});
  }
  if (const auto error = ReplaceFiles(files, "cellfit")) throw plot::PlotError(*error);
}

}  // namespace cell::fit
