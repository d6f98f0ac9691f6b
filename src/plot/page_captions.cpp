/*
 * Turns a parsed run's step times, table decimals and last record into short caption text for the
 * pages.
 */
#include "plot/page_captions.h"

#include <cmath>

#include "base/shortest_text.h"
#include "protocol/protocol.h"
#include "run/simulate.h"

namespace cell::plot {

std::string TimeText(double t) {
  // Rounding to whole steps removes the drift of summed times; NaN fails the range test below and
  // is written as plain text.
  const double steps = std::round(t / kStepLength);
  // No run has a time before 0 or beyond 1E15; a file that says so is
  // written as it is.
  if (!(steps >= 0 && steps <= 1e16)) return ShortestText(t);
  return protocol::TimeOfStep(static_cast<long>(steps));
}

std::string PotentialCaption(const RespFile& file) {
  if (file.fullPrecision) return "";
  const int decimals = layout::kRecordColumns[kU].decimals;
  // One decimal gives "0." + "" + "1" = "0.1", three give "0.001", and none gives "1".
  const std::string step = decimals <= 0 ? "1" : "0." + std::string(static_cast<std::size_t>(decimals - 1), '0') + "1";
  return "resp.txt's " + step + " mV steps";
}

std::string FluxCaption(const RespFile& file) {
  const std::vector<Record> records = TimeCourseRecords(file);
  const std::string when = records.empty() ? "of the closing report"
                                           : "at t = " + TimeText(records.back().value[kT]) +
                                                 ", the last record (the end of the run, not a steady state)";
  return "Fluxes " + when + ", by pathway, inward positive";
}

}  // namespace cell::plot
