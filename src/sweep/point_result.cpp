/*
 * Reduces a finished run to the numbers a sweep stores, with potential and volume converted to the
 * report's units.
 */
#include "sweep/point_result.h"

namespace cell::sweep {

PointResult SummarizeResult(const Result& result) {
  PointResult r;
  r.outcome = result.outcome;
  r.faultCode = result.faultCode;
  r.t = result.time;
  r.records = static_cast<int>(result.records.size());
  // The state fields then stay 0, and tLow and osor stay unset.
  if (result.outcome == Outcome::kFault || !result.final) return r;
  const Record& s = *result.final;
  r.U = PotentialInMv(s.U);
  r.na = s.na;
  r.k = s.k;
  r.l = s.l;
  r.cl = s.cl;
  r.VA = VolumeX1000(s.VA);
  r.z = s.z;
  if (result.lowSodium) r.tLow = result.lowSodium->t;
  r.osor = result.osor;
  return r;
}

}  // namespace cell::sweep
