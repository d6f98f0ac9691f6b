// The closing report of resp.txt.
#pragma once

#include <array>

#include "model/model_state.h"
#include "run/text_io.h"

namespace cell {

// Appends the parameter echo, the Net_flux, Influx and Efflux tables of the
// final state (rows Na, K, Li, Cl; columns PUMPN, PUMPL, Channel, NC, LC,
// LN, KC, NKCC, LKCC), the OSOR line ("n/a" when its denominator is 0) and,
// after a low-sodium event, the LOW SODIUM line. An arithmetic fault stops
// the run at the cell being computed.
void WriteClosingReport(const ModelState& s, TextFiles& files);

// The numbers of the three flux tables, [table][ion][pathway]: tables
// Net_flux, Influx, Efflux; ions Na, K, Li, Cl; pathways PUMPN, PUMPL,
// Channel, NC, LC, LN, KC, NKCC, LKCC. The same cells WriteClosingReport
// writes, in the same order, so a state whose report was written whole
// gives them without a fault.
using FluxTables = std::array<std::array<std::array<double, 9>, 4>, 3>;
FluxTables ClosingFluxes(const ModelState& s);

// True for a cell of the flux tables that is 0 by construction (a pathway
// that does not carry that ion, or not in that direction).
bool FluxCellIsAlwaysZero(std::size_t table, std::size_t ion, std::size_t pathway);

}  // namespace cell
