// Pictures of sensitivity indices: for Sobol indices, bars of S1 and ST
// with their intervals per output; for Morris screening, mu* against sigma
// with a labelled point per parameter. The pages take plain numbers, so
// that the plotting layer needs nothing of the analysis.
#pragma once

#include <string>
#include <vector>

#include "plot/plot_canvas.h"

namespace cell::plot {

// One output's panel. The parameters come in the order to show them (the
// most influential first). For Sobol indices `first` is S1 and `second` ST;
// for Morris, mu* and sigma. Empty `names`: no indices, and `message`
// says why in a few words.
struct IndexPanel {
  std::string title;  // the output
  std::string note;   // how many groups were used and dropped
  std::vector<std::string> names;
  std::vector<double> first, firstLow, firstHigh;
  std::vector<double> second, secondLow, secondHigh;
  std::string message;
};

enum class IndexKind { kSobol, kMorris };

// Panels shown on one page; more go onto further pages.
inline constexpr std::size_t kPanelsPerPage = 8;
// Parameters shown per Sobol panel (the first ones), and labelled in a
// Morris panel.
inline constexpr std::size_t kBarsPerPanel = 10;

// Draws the panels on pages of up to kPanelsPerPage panels: the first page
// into `canvas`, each further one after canvas.NewPage() (the caller makes
// one canvas per page for single-page formats and hands them in `canvases`,
// which has one canvas per page).
void DrawIndexPages(const std::vector<Canvas*>& canvases, IndexKind kind, const std::string& title,
                    const std::string& subtitle, const std::vector<IndexPanel>& panels);

// The page size that fits `panels` panels (at most kPanelsPerPage): width
// and height in pixels.
void IndexPageSize(std::size_t panels, int& width, int& height);

}  // namespace cell::plot
