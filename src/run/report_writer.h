// The closing report of resp.txt.
#pragma once

#include <optional>

#include "model/model_state.h"
#include "run/text_io.h"

namespace cell {

// Appends the parameter echo, the Net_flux, Influx and Efflux tables of the
// final state (rows Na, K, Li, Cl; columns PUMPN, PUMPL, Channel, NC, LC,
// LN, KC, NKCC, LKCC), the OSOR line ("n/a" when its denominator is 0) and,
// after a low-sodium event, the LOW SODIUM line. An arithmetic fault stops
// the run at the cell being computed.
void WriteClosingReport(const ModelState& s, TextFiles& files);

// The OSOR ratio of the state: potassium influx through the sodium pump over
// that through K-Cl, both K-2Cl cotransporters and the channel at s.U (the
// channel in its limit form when 1 - e^U is exactly 0). nullopt when the
// denominator is exactly 0. An arithmetic fault raises it (200, 205, 207),
// the pump term first, then the denominator, then the quotient.
std::optional<double> OsorRatio(const ModelState& s);

}  // namespace cell
