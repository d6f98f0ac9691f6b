/*
 * Draws the flux page: one panel per ion, with a group of up to three bars for each pathway, and
 * one legend shared by the panels. A cell without a value leaves a gap instead of stopping the
 * page, and the panel title then says that the table is cut off. When HasFluxCells is false, a
 * message takes the place of panels and legend.
 */
#include <plstream.h>

#include <cstdio>

#include "plot/page_captions.h"
#include "plot/page_layout.h"
#include "plot/plot_pages.h"

namespace cell::plot {

namespace {

// Indexed by flux kind, as kFluxLegend is; both must keep the same order for the legend to match
// the bars.
constexpr std::array<Colour, kFluxKindCount> kFluxColours = {kGrey, kBlue, kOrange};
constexpr std::array<const char*, kFluxKindCount> kFluxLegend = {"Net flux", "Influx", "Efflux"};
constexpr std::array<const char*, kIonCount> kIonTitles = {"Na", "K", "Li", "Cl"};

// An undefined ratio shows as n/a, while a file that gives neither a ratio nor that mark adds
// nothing to the subtitle.
std::string OsorText(const RespFile& file) {
  if (file.osor) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "OSOR = %.2f", *file.osor);
    return buffer;
  }
  if (file.osorUndefined) return "OSOR n/a";
  return "";
}

}  // namespace

void DrawFluxPage(Canvas& canvas, const RespFile& file, const PageText& text) {
  canvas.NewPage();
  std::string subtitle = FluxCaption(file);
  if (const std::string osor = OsorText(file); !osor.empty()) subtitle += "  ·  " + osor;
  if (file.cutShort) subtitle += "  ·  file cut short";
  canvas.PageTitle("Flux breakdown" + (text.title.empty() ? "" : " — " + text.title), subtitle);
  if (!HasFluxCells(file)) {
    canvas.Message({0.1, 0.9, 0.25, 0.75}, "No flux tables",
                   file.hasReport ? "The file ends before the first flux table of the closing report."
                                  : "The file ends before the closing report.");
    return;
  }

  constexpr const auto& kBoxes = kFourPanels;
  static_assert(kBoxes.size() == kIonCount);
  const std::string unit = FluxLabel(text);
  const std::array<Axis, kIonCount> axes = AxesOfFluxes(file);
  for (int ion = 0; ion < kIonCount; ++ion) {
    // One missing cell of any kind is enough to mark the ion's whole panel.
    bool complete = true;
    for (int kind = 0; kind < kFluxKindCount; ++kind) {
      for (const auto& cell : file.fluxes[kind].cell[ion]) complete = complete && cell.has_value();
    }
    Axis x{0, kPathwayCount, false, {}};
    Axis y = axes[ion];
    y.label = unit;
    canvas.Panel(kBoxes[ion], x, y, std::string(kIonTitles[ion]) + (complete ? "" : "  (cut off)"), false);
    constexpr double kBarWidth = 0.26;
    for (int p = 0; p < kPathwayCount; ++p) {
      for (int kind = 0; kind < kFluxKindCount; ++kind) {
        const auto& cell = file.fluxes[kind].cell[ion][p];
        if (!cell) continue;
        // Pathway p owns the interval from p to p + 1, with the kinds at offsets -0.28, 0 and 0.28
        // from its middle. For p = 2 the centres are 2.22, 2.5 and 2.78, which leaves 0.02 between
        // bars.
        const double centre = p + 0.5 + (kind - 1) * (kBarWidth + 0.02);
        canvas.Bar(centre - kBarWidth / 2, centre + kBarWidth / 2, *cell, kFluxColours[kind]);
      }
    }
    canvas.ZeroLine();
    canvas.TextSize(0.66);
    for (int p = 0; p < kPathwayCount; ++p) {
      // mtex takes its position as a fraction of the viewport, hence the division by
      // kPathwayCount.
      canvas.pls().mtex("b", 1.3, (p + 0.5) / kPathwayCount, 0.5, kPathwayNames[p].data());
    }
    canvas.TextSize(1.0);
  }

  // One legend for the four panels, centred above them.
  canvas.pls().vpor(0.08, 0.98, 0.85, 0.89);
  // This replaces the last panel's coordinates, so it must follow the drawing of all panels.
  canvas.pls().wind(0, 1, 0, 1);
  std::vector<std::string> names;
  for (int kind = 0; kind < kFluxKindCount; ++kind) {
    names.push_back(std::string(kFluxLegend[kind]) + (file.fluxes[kind].present ? "" : " (missing)"));
  }
  canvas.Legend(names, {kFluxColours.begin(), kFluxColours.end()}, {-1, -1, -1}, Canvas::kCentred, 3);
}

}  // namespace cell::plot
