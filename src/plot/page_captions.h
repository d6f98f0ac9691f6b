// The words the pages write about the numbers they draw: how precise they
// are and which moment of the run they show.
#pragma once

#include <string>

#include "plot/resp_parser.h"

namespace cell::plot {

// A model time as the pages write it: on the step grid of 0.1 ("20",
// "0.5"), whatever rounding a sum of steps carries; a time no run has
// (negative, not finite) as its shortest exact text.
std::string TimeText(double t);

// Beside the potential's panel, where the records are a table's rounded
// text: "resp.txt's 0.1 mV steps" (the table's decimals); empty where the
// records carry the run's full numbers.
std::string PotentialCaption(const RespFile& file);

// The flux page's subtitle: the time of the state whose fluxes it shows
// (the last record's), which is the end of the run and not a steady state.
std::string FluxCaption(const RespFile& file);

}  // namespace cell::plot
