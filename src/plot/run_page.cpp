/*
 * Draws the pages for a run made of segments. The time course goes through the shared page
 * function, with the segment changes added as marks. The flux page first gathers the segments that
 * have fluxes, then draws one panel per ion with the bars grouped by pathway, and last a legend. A
 * segment's position in that gathered list sets both its bar place and its colour.
 */
#include "plot/run_page.h"

#include <plstream.h>

#include "plot/axes.h"
#include "plot/page_captions.h"
#include "plot/page_layout.h"

namespace cell::plot {

void DrawRunCoursePage(Canvas& canvas, const RunDirectory& run, const PageText& text) {
  std::vector<TimeMark> marks;
  for (const RunSegment& segment : run.segments) {
    // The first segment begins the run, so its start is not a change to mark.
    if (segment.segment > 1) marks.push_back({segment.from, segment.change});
  }
  DrawTimeCoursePage(canvas, run.course, text, marks);
}

void DrawSegmentFluxPage(Canvas& canvas, const RunDirectory& run, const PageText& text) {
  canvas.NewPage();
  canvas.PageTitle("Net fluxes by segment" + (text.title.empty() ? "" : " — " + text.title),
                   "At the end of each segment, by pathway, inward positive");
  // The pointers refer into `run.segments`, which must stay unchanged while the page is drawn.
  std::vector<const RunSegment*> drawn;
  for (const RunSegment& segment : run.segments) {
    if (segment.fluxes) drawn.push_back(&segment);
  }
  if (drawn.empty()) {
    canvas.Message({0.1, 0.9, 0.25, 0.75}, "No fluxes", "The fluxes faulted at the end of every segment.");
    return;
  }
  constexpr std::size_t kNet = 0;
  constexpr const auto& kBoxes = kFourPanels;
  static_assert(kBoxes.size() == kIonCount);
  constexpr std::array<const char*, kIonCount> kIonTitles = {"Na", "K", "Li", "Cl"};
  const std::vector<Colour>& colours = SeriesColours();
  // Each pathway has a slot one unit wide, with 0.1 left free at either side. Four segments get
  // 0.2 each.
  const double width = 0.8 / static_cast<double>(drawn.size());
  for (std::size_t ion = 0; ion < cell::kIonCount; ++ion) {
    // The ion's values from all pathways and segments share one axis, so bars within a panel
    // compare directly.
    std::vector<double> values;
    for (const RunSegment* segment : drawn) {
      for (const double cell : (*segment->fluxes)[kNet][ion]) values.push_back(cell);
    }
    Axis y = RangeOf(values, 0.05, true);
    y.label = FluxLabel(text);
    // An axis that cannot be drawn is replaced by 0 to 1, keeping its label.
    if (!Drawable(y)) y = Axis{0, 1, false, y.label};
    canvas.Panel(kBoxes[ion], Axis{0, kPathwayCount, false, {}}, y, kIonTitles[ion], false);
    for (std::size_t p = 0; p < cell::kPathwayCount; ++p) {
      for (std::size_t s = 0; s < drawn.size(); ++s) {
        // For pathway 2 and the second of four segments, the bar starts at 2 + 0.1 + 0.2 = 2.3 and
        // ends at 2.48.
        const double left = static_cast<double>(p) + 0.1 + width * static_cast<double>(s);
        canvas.Bar(left, left + width * 0.9, (*drawn[s]->fluxes)[kNet][ion][p], colours[s % colours.size()]);
      }
    }
    canvas.ZeroLine();
    canvas.TextSize(0.66);
    for (std::size_t p = 0; p < cell::kPathwayCount; ++p) {
      // `mtex` takes the position as a fraction of the panel's width, so the slot's middle is
      // divided by the pathway count.
      canvas.pls().mtex("b", 1.3, (static_cast<double>(p) + 0.5) / kPathwayCount, 0.5, kPathwayNames[p].data());
    }
    canvas.TextSize(1.0);
  }
  // The legend gets its own strip above, with a plain 0 to 1 window replacing the last panel's
  // axes.
  canvas.pls().vpor(0.08, 0.98, 0.85, 0.89);
  canvas.pls().wind(0, 1, 0, 1);
  std::vector<std::string> names;
  std::vector<Colour> legendColours;
  for (std::size_t s = 0; s < drawn.size(); ++s) {
    const RunSegment& segment = *drawn[s];
    names.push_back(std::to_string(segment.segment) + ": " +
                    (segment.change.empty() ? std::string("start") : segment.change) + ", fluxes at t = " +
                    TimeText(segment.end));
    legendColours.push_back(colours[s % colours.size()]);
  }
  const int columns = static_cast<int>(std::min<std::size_t>(drawn.size(), 3));
  canvas.Legend(names, legendColours, std::vector<int>(drawn.size(), -1), Canvas::kCentred, columns);
}

}  // namespace cell::plot
