/*
 * Turns the model state into the text of the results: a heading, one line per record, and a
 * three-line notice when the potential search hits its range limit. The state is only read, and
 * widths and decimals come from the layout constants. Fields are written left to right, so call
 * order fixes column order.
 */
#include "run/table_writer.h"

#include "run/result_layout.h"

namespace cell {

namespace {

// The electrochemical potential difference of one ion, in mV: sign*u minus
// ln(x0/x), or the mark "0" where it does not apply.
void WritePotentialColumn(TextFiles& files, Real signedU, Real x0, Real x, const layout::NumberColumn& column) {
  // Tested before dividing: a zero x would fault the division, and a zero x0 would leave ln(0).
  if (x0 == 0.0 || x == 0.0) {
    WriteCharField(files, layout::kNoPotentialMark, 0);
    return;
  }
  const Real quotient = x0 / x;
  // Opposite signs give no logarithm; two negative concentrations pass, since -2 / -1 = 2.
  if (quotient <= 0.0) {
    WriteCharField(files, layout::kNoPotentialMark, 0);
    return;
  }
  WriteRealField(files, PotentialInMv(signedU - ln(quotient)), column.width, column.decimals);
}

void WriteColumn(TextFiles& files, Real x, const layout::NumberColumn& column) {
  WriteRealField(files, x, column.width, column.decimals);
}

}  // namespace

void WriteTableHeader(TextFiles& files) {
  WriteTextField(files, layout::kTableHeader, 0);
  EndLine(files);
  EndLine(files);
}

void WriteRecord(const ModelState& s, TextFiles& files) {
  using namespace layout;
  const auto& c = kRecordColumns;
  WriteColumn(files, s.t, c[kT]);
  WriteColumn(files, PotentialInMv(s.U), c[kU]);
  WriteColumn(files, s.na, c[kNa]);
  WriteColumn(files, s.k, c[kK]);
  WriteColumn(files, s.l, c[kL]);
  WriteColumn(files, s.cl, c[kCl]);
  WriteColumn(files, VolumeX1000(s.VA), c[kVA]);

  WritePotentialColumn(files, s.U, s.na0, s.na, c[kMun]);
  WritePotentialColumn(files, s.U, s.k0, s.k, c[kMuk]);
  WritePotentialColumn(files, s.U, s.l0, s.l, c[kMul]);
  // Chloride is an anion, so U changes sign while the ratio stays outside over inside: with cl0/cl
  // = 1, U = -2 gives +2 before conversion to mV.
  WritePotentialColumn(files, -s.U, s.cl0, s.cl, c[kMucl]);

  WriteColumn(files, s.prna, c[kPrna]);
  WriteColumn(files, s.prk, c[kPrk]);
  WriteColumn(files, s.prl, c[kPrl]);
  WriteColumn(files, s.prcl, c[kPrcl]);
  EndLine(files);
}

void WriteRangeLimit(const ModelState& s, TextFiles& files) {
  using namespace layout;
  WriteTextField(files, kScanRangeLimit, 0);
  EndLine(files);
  WriteTextField(files, kScanIntervalPrefix, 0);
  // The interval ends stay dimensionless, unlike the record's potential, which is converted to mV.
  WriteColumn(files, s.unach, kScanIntervalEnd);
  WriteTextField(files, kScanIntervalMiddle, 0);
  WriteColumn(files, s.ukon, kScanIntervalEnd);
  EndLine(files);
  WriteTextField(files, kDriverRangeLimit, 0);
  EndLine(files);
}

}  // namespace cell
