#include "plot/page_layout.h"

#include <algorithm>
#include <cmath>

namespace cell::plot {

namespace {

// Room in lines of body text. A panel's title (at 1.1 times the body text,
// 0.9 of its height above the frame) needs 2.3 lines; its tick numbers
// (0.85 times the body text) 2.2; the x axis' label, 2.6 lines below the
// frame, ends at 3.8.
constexpr double kTitleLines = 2.3, kNumberLines = 2.2, kLabelLines = 4.0, kLegendLines = 2.2;
// Canvas::PageTitle puts the subtitle 0.924 of the way up the page; the
// panels start a line below it.
constexpr double kSubtitleAt = 0.924, kBelowSubtitleLines = 1.2;

}  // namespace

int TextPageHeight(int width, int height) { return std::min(height, (3 * width + 3) / 4); }

StackedPanels StackPanels(std::size_t count, int panelHeight, int textPageHeight) {
  const double line = textPageHeight / kLinesPerPage;  // in pixels
  const auto n = static_cast<double>(count);
  // Pixels below the subtitle's line; the page is these over kSubtitleAt.
  const double below = kBelowSubtitleLines * line + n * (kTitleLines * line + panelHeight) +
                       (n - 1) * kNumberLines * line + kLabelLines * line + kLegendLines * line;
  StackedPanels s;
  s.height = static_cast<int>(std::ceil(below / kSubtitleAt));
  const double h = s.height;
  s.titleRoom = kTitleLines * line / h;
  s.numberRoom = kNumberLines * line / h;
  s.labelRoom = kLabelLines * line / h;
  double top = kSubtitleAt - kBelowSubtitleLines * line / h;
  for (std::size_t i = 0; i < count; ++i) {
    top -= s.titleRoom;
    const double bottom = top - panelHeight / h;
    s.panels.push_back({0.1, 0.97, bottom, top});
    top = bottom - (i + 1 < count ? s.numberRoom : s.labelRoom);
  }
  s.legend = {0.1, 0.97, top - kLegendLines * line / h, top};
  return s;
}

}  // namespace cell::plot
