// The pages cellplot draws.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "plot/plot_canvas.h"
#include "plot/plot_text.h"
#include "plot/resp_parser.h"
#include "plot/sweep_summary.h"

namespace cell::plot {


// A time marked on the time-course page: a change of a protocol.
struct TimeMark {
  double t;
  std::string label;  // "l0 = 0"
};

// Page 1: internal Na, K and Cl in one panel with a legend, Li in its own,
// the membrane potential (mV) and the volume per anion (V/A)·1000, against t;
// a dashed vertical line at each of `marks` in every panel, labelled in the
// top two. Without records it says why there is no time course.
void DrawTimeCoursePage(Canvas& canvas, const RespFile& file, const PageText& text,
                        const std::vector<TimeMark>& marks = {});

// Page 2: for each ion, grouped bars of the Net_flux, Influx and Efflux cells
// by pathway, inward up, with a zero line. Cells the file lacks are not drawn.
void DrawFluxPage(Canvas& canvas, const RespFile& file, const PageText& text);

// The sweep page: final na, k, cl, U and (V/A)·1000 against the first varied
// parameter, one line per value of the second.
void DrawSweepPage(Canvas& canvas, const SweepPlan& plan, const PageText& text);
// A sampled design: each quantity (rows) against each sampled parameter
// (columns, at most kSampleColumns) as scatter plots of the drawn points.
void DrawSamplePage(Canvas& canvas, const SamplePlan& plan, const PageText& text);
inline constexpr std::size_t kSampleColumns = 6;

// A branch of steady states as cellsteady writes it (branch.csv): the
// parameter, the potential (mV), na, k, cl, l, (V/A)·1000, stability and
// the kind of each point.
struct BranchPlot {
  std::string parameter;
  std::vector<double> p;
  std::array<std::vector<double>, 6> y;
  std::vector<bool> stable;
  std::vector<std::string> kind;
};
// PlotError, naming the line, for text that is not such a file.
BranchPlot ReadBranch(std::string_view csv);

// The branch page: each of those quantities against the parameter, stable
// parts solid, unstable parts dashed, folds (F), Hopf points (H) and other
// changes of stability (S) marked.
void DrawBranchPage(Canvas& canvas, const BranchPlot& branch, const PageText& text);

}  // namespace cell::plot
