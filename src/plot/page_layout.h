// Where things go on a page, apart from drawing them, so that a layout can
// be checked for overlaps without drawing it.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace cell::plot {

// A rectangle of the page in page fractions: 0 to 1 from left to right and
// from bottom to top.
struct Box {
  double left, right, bottom, top;
};

// Six panels in two rows of three (the sweep's and the branch's states).
inline constexpr std::array<Box, 6> kSixPanels = {{{0.075, 0.335, 0.53, 0.855},
                                                   {0.405, 0.665, 0.53, 0.855},
                                                   {0.735, 0.975, 0.53, 0.855},
                                                   {0.075, 0.335, 0.09, 0.415},
                                                   {0.405, 0.665, 0.09, 0.415},
                                                   {0.735, 0.975, 0.09, 0.415}}};

// Four panels in two rows of two (one for each ion).
inline constexpr std::array<Box, 4> kFourPanels = {{{0.08, 0.485, 0.505, 0.815},
                                                    {0.575, 0.98, 0.505, 0.815},
                                                    {0.08, 0.485, 0.085, 0.405},
                                                    {0.575, 0.98, 0.085, 0.405}}};

// Body text is 1/kLinesPerPage of the page's height (or of the height a
// page's text is sized for; see Canvas).
inline constexpr double kLinesPerPage = 52.0;

// The height the text of a page `width` x `height` is sized for: its own
// height, or, on a page taller than 4:3 (a portrait --size), that of the
// 4:3 page as wide, so that titles and labels laid out for a landscape
// page still fit across it.
int TextPageHeight(int width, int height);

// Panels stacked down a page, sharing their x axis: each has its title above
// it and its tick numbers below it, the last one also the x axis' label, and
// below that a row for a legend. Everything in page fractions.
struct StackedPanels {
  int height = 0;            // the page's height in pixels
  std::vector<Box> panels;   // from the top down
  Box legend{};              // the row under the last panel's axis label
  double titleRoom = 0;      // above each panel, for its title
  double numberRoom = 0;     // below each panel, for its tick numbers
  double labelRoom = 0;      // below the last panel, for numbers and label
};

// The layout of `count` panels `panelHeight` pixels high on a page whose
// body text is that of a page `textPageHeight` pixels high, under the page
// title and a one-line subtitle (Canvas::PageTitle).
StackedPanels StackPanels(std::size_t count, int panelHeight, int textPageHeight);

}  // namespace cell::plot
