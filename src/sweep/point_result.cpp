#include "sweep/point_result.h"

#include "model/rates.h"

namespace cell::sweep {

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kComplete: return "complete";
    case Outcome::kSteady: return "steady";
    case Outcome::kRangeLimit: return "range-limit";
    case Outcome::kFault: break;
  }
  return "fault";
}

PointResult SummarizeRun(const RunState& run, const RunOutcome& outcome) {
  const ModelState& s = run.model;
  PointResult r;
  r.t = s.t.v;
  r.records = s.rec;
  if (outcome.exitStatus != 0) {
    r.outcome = Outcome::kFault;
    r.faultCode = outcome.exitStatus;
    if (s.rec == 1 && s.step == 0) r.records = 0;  // the fault came inside record 0
    return r;
  }
  // A complete run has already formed the sum and the OSOR ratio without a
  // fault, so neither can fault here.
  if (s.rangeFlag) {
    r.outcome = Outcome::kRangeLimit;
  } else if (IsSteady(s)) {
    r.outcome = Outcome::kSteady;
  } else {
    r.outcome = Outcome::kComplete;
  }
  r.U = s.U.v * potentialScale;
  r.na = s.na.v;
  r.k = s.k.v;
  r.l = s.l.v;
  r.cl = s.cl.v;
  r.VA = s.VA.v * 1000.0;
  r.z = s.z.v;
  if (s.lowNaFlag == 1) r.tLow = s.tLow.v;
  r.osor = OsorRatio(s);
  return r;
}

}  // namespace cell::sweep
