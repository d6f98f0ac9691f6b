// The closing report of resp.txt.
#pragma once

#include <optional>

#include "model/model_state.h"
#include "run/flux_tables.h"
#include "run/text_io.h"

namespace cell {

// Appends the parameter echo, the Net_flux, Influx and Efflux tables of the
// final state (rows Na, K, Li, Cl; columns PUMPN, PUMPL, Channel, NC, LC,
// LN, KC, NKCC, LKCC), the OSOR line ("n/a" when its denominator is 0) and,
// after a low-sodium event, the LOW SODIUM line. An arithmetic fault stops
// the run at the cell being computed.
// `numbers`, when given, receives the numbers of the tables and OSOR as
// they are formed (whether or not `files` has an output to write them to).
struct ClosingNumbers {
  FluxTables fluxes{};
  std::optional<double> osor;
};
void WriteClosingReport(const ModelState& s, TextFiles& files, ClosingNumbers* numbers = nullptr);

// The numbers of the three flux tables: the same cells WriteClosingReport
// writes, in the same order, so a state whose report was written whole
// gives them without a fault.
FluxTables ClosingFluxes(const ModelState& s);

}  // namespace cell
