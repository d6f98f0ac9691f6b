/*
 * Steps the potential upwards until the zero-current function changes sign or the limit is
 * reached.
 */
#include "solver/scan_bracket.h"

#include "model/current_balance.h"

namespace cell {

ScanOutcome ScanBracket(ModelState& s, RootFinderState& rf) {
  Real u = s.unach;
  ++rf.evaluations;
  Real fLo = CurrentBalance(s, u);
  for (;;) {
    u = u + scanStep;
    ++rf.evaluations;
    const Real fHi = CurrentBalance(s, u);
    // Tested before the signs, so a sign change inside the step that reaches the limit still
    // returns kRangeLimit.
    if (u >= scanUpperLimit) {
      s.ukon = u;
      s.unach = u - scanStep;
      s.fLo = fLo;
      s.fHi = fHi;
      return ScanOutcome::kRangeLimit;
    }
    if (fLo * fHi < 0.0) {
      s.unach = u - scanStep;
      s.ukon = u;
      s.fLo = fLo;
      s.fHi = fHi;
      return ScanOutcome::kBracketed;
    }
    fLo = fHi;
  }
}

}  // namespace cell
