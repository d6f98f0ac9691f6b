// The closing report of resp.txt.
#pragma once

#include "model/model_state.h"
#include "run/text_io.h"

namespace cell {

// Appends the parameter echo, the Net_flux, Influx and Efflux tables of the
// final state (rows Na, K, Li, Cl; columns PUMPN, PUMPL, Channel, NC, LC,
// LN, KC, NKCC, LKCC), the OSOR line ("n/a" when its denominator is 0) and,
// after a low-sodium event, the LOW SODIUM line. An arithmetic fault stops
// the run at the cell being computed.
void WriteClosingReport(const ModelState& s, TextFiles& files);

}  // namespace cell
