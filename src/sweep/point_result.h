// What a sweep keeps of one run: how it ended and its final state.
#pragma once

#include <optional>
#include <string_view>

#include "run/simulate.h"

namespace cell::sweep {

using cell::Outcome;
using cell::OutcomeName;

struct PointResult {
  Outcome outcome = Outcome::kFault;
  int faultCode = 0;  // the exit status of a fault, else 0
  int records = 0;    // complete record lines in the table, record 0 included
  double t = 0.0;     // model time reached
  // The final state; not set for a fault.
  double U = 0.0;     // in the report's units, U * 26.7
  double na = 0.0, k = 0.0, l = 0.0, cl = 0.0;
  double VA = 0.0;    // (V/A) * 1000, as in the table
  double z = 0.0;
  std::optional<double> tLow;  // time of the low-sodium event, if any
  std::optional<double> osor;  // nullopt when its denominator is 0
};

// The result of a run of the record table: its outcome (a fault with its
// code, a range limit, a steady state after a record, or complete after
// record 10), the complete records, the time after the last completed
// Euler step; the final state, tLow and OSOR only without a fault.
PointResult SummarizeResult(const Result& result);

}  // namespace cell::sweep
