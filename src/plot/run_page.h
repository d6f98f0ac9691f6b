// The pages of a cellrun directory: the time course with the protocol's
// changes marked, and the fluxes at the end of each segment.
#pragma once

#include "plot/plot_canvas.h"
#include "plot/plot_pages.h"
#include "plot/run_directory.h"

namespace cell::plot {

// The time-course page of the records, with a dashed vertical line at the
// start of every segment after the first, labelled with its change.
void DrawRunCoursePage(Canvas& canvas, const RunDirectory& run, const PageText& text);

// For each ion, the net flux of every pathway at the end of each segment,
// one bar a segment side by side, inward up; a legend names the segments
// and the time of their fluxes.
void DrawSegmentFluxPage(Canvas& canvas, const RunDirectory& run, const PageText& text);

}  // namespace cell::plot
