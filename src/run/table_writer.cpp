#include "run/table_writer.h"

namespace cell {

namespace {

// The electrochemical potential difference of one ion, in mV: sign*u minus
// ln(x0/x), or the mark "0" where it does not apply.
void WritePotentialColumn(TextFiles& files, Real signedU, Real x0, Real x) {
  if (x0 == 0.0 || x == 0.0) {
    WriteCharField(files, '0', 0);
    return;
  }
  const Real quotient = x0 / x;
  if (quotient <= 0.0) {
    WriteCharField(files, '0', 0);
    return;
  }
  WriteRealField(files, (signedU - ln(quotient)) * potentialScale, 7, 1);
}

}  // namespace

void WriteTableHeader(TextFiles& files) {
  WriteTextField(files, "     t  U        na    k        l     cl (V/A)*1000  mun    muk   mul     mucl     prna  ", 0);
  WriteTextField(files, "    prk      prl     prcl ", 0);
  EndLine(files);
  EndLine(files);
}

void WriteRecord(ModelState& s, int row, TextFiles& files) {
  HistoryRow& h = s.History[static_cast<std::size_t>(row)];
  h = {s.t, s.U, s.na, s.k, s.l, s.cl, s.VA, s.z};

  WriteRealField(files, s.t, 6, 0);
  WriteRealField(files, s.U * potentialScale, 6, 1);
  WriteRealField(files, s.na, 7, 1);
  WriteRealField(files, s.k, 7, 1);
  WriteRealField(files, s.l, 10, 3);
  WriteRealField(files, s.cl, 7, 1);
  WriteRealField(files, s.VA * 1000.0, 7, 2);

  WritePotentialColumn(files, h.U, s.na0, h.na);
  WritePotentialColumn(files, h.U, s.k0, h.k);
  WritePotentialColumn(files, h.U, s.l0, h.l);
  WritePotentialColumn(files, -h.U, s.cl0, h.cl);

  WriteRealField(files, s.prna, 10, 5);
  WriteRealField(files, s.prk, 10, 5);
  WriteRealField(files, s.prl, 10, 5);
  WriteRealField(files, s.prcl, 10, 5);
  EndLine(files);
}

void WriteRangeLimit(const ModelState& s, TextFiles& files) {
  WriteTextField(files, "        RANGE LIMIT", 0);
  EndLine(files);
  WriteTextField(files, "***************", 0);
  WriteTextField(files, "unach=", 0);
  WriteRealField(files, s.unach, 8, 3);
  WriteTextField(files, " ukon=", 0);
  WriteRealField(files, s.ukon, 8, 3);
  EndLine(files);
  WriteTextField(files, "       RANGE LIMIT", 0);
  EndLine(files);
}

}  // namespace cell
