// Stacked panels leave each piece of text its room, however many there are.
#include "plot/page_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace cell::plot;

TEST(StackPanels, LeavesRoomForEveryTitleNumberLabelAndTheLegend) {
  // What the text needs, in lines of body text (PLplot's placement of a
  // panel title 0.9 of its height above the frame at 1.1 times the body
  // text, of tick numbers at 0.85 times it, of an axis label 2.6 lines
  // below the frame), checked from one panel to a page of seven.
  constexpr int kPanel = 200, kText = 750;
  for (std::size_t count = 1; count <= 7; ++count) {
    SCOPED_TRACE(count);
    const StackedPanels s = StackPanels(count, kPanel, kText);
    ASSERT_EQ(s.panels.size(), count);
    const double line = kText / kLinesPerPage / s.height;  // a line of body text, in page fractions
    EXPECT_LE(s.panels[0].top + 2.2 * line, 0.924 - 0.4 * line);  // the first title clear of the subtitle
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_NEAR((s.panels[i].top - s.panels[i].bottom) * s.height, kPanel, 1e-6);
      if (i > 0) {
        EXPECT_GE(s.panels[i - 1].bottom - s.panels[i].top, (2.0 + 2.2) * line);  // numbers, then a title
      }
    }
    EXPECT_GE(s.panels.back().bottom - s.legend.top, 3.8 * line);  // numbers and the axis label
    EXPECT_GE(s.legend.top - s.legend.bottom, 1.8 * line);
    EXPECT_GE(s.legend.bottom, 0.0);
  }
}

TEST(TextPageHeight, KeepsLandscapeTextOnATallPage) {
  // A 4:3 or wider page keeps the text of its height (cellplot's defaults
  // among them, 842 x 632 points rounding up); a taller one gets the text of
  // the 4:3 page as wide.
  const int cases[][3] = {{1200, 900, 900}, {842, 632, 632}, {1000, 750, 750},
                          {2000, 500, 500}, {600, 900, 450}, {1000, 1228, 750}};
  for (const auto& [width, height, text] : cases) EXPECT_EQ(TextPageHeight(width, height), text) << width << "x" << height;
}

}  // namespace
