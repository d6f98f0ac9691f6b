#include "solver/scan_bracket.h"

#include "model/current_balance.h"

namespace cell {

bool ScanForBracket(ModelState& s, RootFinderState& rf) {
  Real u = s.unach;
  ++rf.evaluations;
  Real fLo = CurrentBalance(s, u);
  for (;;) {
    u = u + scanStep;
    ++rf.evaluations;
    const Real fHi = CurrentBalance(s, u);
    if (u >= scanUpperLimit) {
      s.ukon = u;
      s.unach = u - scanStep;
      s.fLo = fLo;
      s.fHi = fHi;
      return false;
    }
    if (fLo * fHi < 0.0) {
      s.unach = u - scanStep;
      s.ukon = u;
      s.fLo = fLo;
      s.fHi = fHi;
      return true;
    }
    fLo = fHi;
  }
}

void WriteScanRangeLimit(const ModelState& s, TextFiles& files) {
  WriteTextField(files, "        RANGE LIMIT", 0);
  EndLine(files);
  WriteTextField(files, "***************", 0);
  WriteTextField(files, "unach=", 0);
  WriteRealField(files, s.unach, 8, 3);
  WriteTextField(files, " ukon=", 0);
  WriteRealField(files, s.ukon, 8, 3);
  EndLine(files);
}

void ScanBracket(ModelState& s, RootFinderState& rf, TextFiles& files) {
  if (!ScanForBracket(s, rf)) {
    WriteScanRangeLimit(s, files);
    s.rangeFlag = true;
  }
}

}  // namespace cell
