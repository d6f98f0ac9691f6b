/*
 * Evaluates the flux tables of a model state and writes them as text between the parameter echo
 * and the OSOR line. Each table is a constant grid of functions, one per ion and pathway, that
 * read the state and a ReportTerms formed beforehand. WriteClosingReport prints and stores each
 * cell as it is formed, ClosingFluxes runs the same grids without output, and FluxCellIsAlwaysZero
 * inspects them without evaluating a cell. Grids, headers and row labels are joined only by index,
 * so their orders must change together.
 */
#include "run/report_writer.h"

#include <array>

#include "model/pathways.h"
#include "model/rates.h"
#include "run/result_layout.h"

namespace cell {

namespace {

// The values the report forms once, after the echo and before the tables.
struct ReportTerms {
  // Held by reference: the state must outlive the terms and stay unchanged until the tables are
  // done, or cells read from it would disagree with the terms already formed.
  const ModelState& s;
  ChannelFactors f;
  Real NC, KC, LC, NKCC, LKCC;
  Real ENC, EKC, ELC, ENKCC, ELKCC;
};

// The empty braces only fill the aggregate; the assignments below fix the order of evaluation, so
// if several terms would fault, the first decides which fault is raised.
ReportTerms FormReportTerms(const ModelState& s) {
  ReportTerms r{s, ChannelFactorsAt(s.U), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  r.NC = NC(s);
  r.KC = KC(s);
  r.LC = LC(s);
  r.NKCC = NKCC(s);
  r.LKCC = LKCC(s);
  r.ENC = ENC(s);
  r.EKC = EKC(s);
  r.ELC = ELC(s);
  r.ENKCC = ENKCC(s);
  r.ELKCC = ELKCC(s);
  return r;
}

using Cell = Real (*)(const ReportTerms&);
using Row = std::array<Cell, 9>;  // PUMPN, PUMPL, Channel, NC, LC, LN, KC, NKCC, LKCC

struct Table {
  std::string_view header;
  std::array<Row, 4> rows;  // Na, K, Li, Cl
};

// clang-format off
constexpr Cell O = [](const ReportTerms&) -> Real { return 0.0; };

constexpr Table kNetFlux{
  layout::kFluxHeaders[0],
  {{
    {[](const ReportTerms& r) { return PumpNaOut(r.s); }, O,
     [](const ReportTerms& r) { return ChannelNa(r.s, r.f); },
     [](const ReportTerms& r) { return r.NC; }, O,
     [](const ReportTerms& r) { return LN(r.s); }, O,
     [](const ReportTerms& r) { return r.NKCC; }, O},
    {[](const ReportTerms& r) { return PumpNaKIn(r.s); },
     [](const ReportTerms& r) { return PumpLiKIn(r.s); },
     [](const ReportTerms& r) { return ChannelK(r.s, r.f); }, O, O, O,
     [](const ReportTerms& r) { return r.KC; },
     [](const ReportTerms& r) { return r.NKCC; },
     [](const ReportTerms& r) { return r.LKCC; }},
    {O, [](const ReportTerms& r) { return PumpLiOut(r.s); },
     [](const ReportTerms& r) { return ChannelLi(r.s, r.f); }, O,
     [](const ReportTerms& r) { return r.LC; },
     [](const ReportTerms& r) -> Real { return -LN(r.s); }, O, O,
     [](const ReportTerms& r) { return r.LKCC; }},
    {O, O, [](const ReportTerms& r) { return ChannelCl(r.s, r.f); },
     [](const ReportTerms& r) { return r.NC; },
     [](const ReportTerms& r) { return r.LC; }, O,
     [](const ReportTerms& r) { return r.KC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.NKCC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.LKCC; }},
  }}};

// The cotransport influxes are computed inside the cells, not taken from ReportTerms, so a fault
// in one appears only when its cell is reached, with the earlier cells already written.
constexpr Table kInflux{
  layout::kFluxHeaders[1],
  {{
    {O, O, [](const ReportTerms& r) { return CationIChannel(r.f, r.s.pna, r.s.na0); },
     [](const ReportTerms& r) { return INC(r.s); }, O,
     [](const ReportTerms& r) { return ILNSodium(r.s); }, O,
     [](const ReportTerms& r) { return INKCC(r.s); }, O},
    {[](const ReportTerms& r) { return PumpNaKIn(r.s); },
     [](const ReportTerms& r) { return PumpLiKIn(r.s); },
     [](const ReportTerms& r) { return CationIChannel(r.f, r.s.pk, r.s.k0); }, O, O, O,
     [](const ReportTerms& r) { return IKC(r.s); },
     [](const ReportTerms& r) { return INKCC(r.s); },
     [](const ReportTerms& r) { return ILKCC(r.s); }},
    {O, O, [](const ReportTerms& r) { return CationIChannel(r.f, r.s.pl, r.s.l0); }, O,
     [](const ReportTerms& r) { return ILC(r.s); },
     [](const ReportTerms& r) { return ILNLithium(r.s); }, O, O,
     [](const ReportTerms& r) { return ILKCC(r.s); }},
    {O, O, [](const ReportTerms& r) { return ChlorideIChannel(r.f, r.s.pcl, r.s.cl0); },
     [](const ReportTerms& r) { return INC(r.s); },
     [](const ReportTerms& r) { return ILC(r.s); }, O,
     [](const ReportTerms& r) { return IKC(r.s); },
     [](const ReportTerms& r) -> Real { return 2.0 * INKCC(r.s); },
     [](const ReportTerms& r) -> Real { return 2.0 * ILKCC(r.s); }},
  }}};

// Channel cells take the internal concentrations here, where kInflux takes the external ones. The
// pump cells are the same calls as in kNetFlux, with the same sign.
constexpr Table kEfflux{
  layout::kFluxHeaders[2],
  {{
    {[](const ReportTerms& r) { return PumpNaOut(r.s); }, O,
     [](const ReportTerms& r) { return CationEChannel(r.f, r.s.pna, r.s.na); },
     [](const ReportTerms& r) { return r.ENC; }, O,
     [](const ReportTerms& r) { return ELNSodium(r.s); }, O,
     [](const ReportTerms& r) { return r.ENKCC; }, O},
    {O, O, [](const ReportTerms& r) { return CationEChannel(r.f, r.s.pk, r.s.k); }, O, O, O,
     [](const ReportTerms& r) { return r.EKC; },
     [](const ReportTerms& r) { return r.ENKCC; },
     [](const ReportTerms& r) { return r.ELKCC; }},
    {O, [](const ReportTerms& r) { return PumpLiOut(r.s); },
     [](const ReportTerms& r) { return CationEChannel(r.f, r.s.pl, r.s.l); }, O,
     [](const ReportTerms& r) { return r.ELC; },
     [](const ReportTerms& r) { return ELNLithium(r.s); }, O, O,
     [](const ReportTerms& r) { return r.ELKCC; }},
    {O, O, [](const ReportTerms& r) { return ChlorideEChannel(r.f, r.s.pcl, r.s.cl); },
     [](const ReportTerms& r) { return r.ENC; },
     [](const ReportTerms& r) { return r.ELC; }, O,
     [](const ReportTerms& r) { return r.EKC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.ENKCC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.ELKCC; }},
  }}};
// clang-format on

void WriteTable(const Table& table, const ReportTerms& r, TextFiles& files, FluxTables::value_type& values) {
  WriteTextField(files, table.header, 0);
  EndLine(files);
  for (std::size_t ion = 0; ion < 4; ++ion) {
    WriteTextField(files, layout::kFluxRowLabels[ion], 0);
    for (std::size_t pathway = 0; pathway < 9; ++pathway) {
      // Evaluated before anything of this cell is stored or written, so a fault leaves the earlier
      // cells of the row in place. The stored number keeps full precision: 0.00001 prints as zero
      // with four decimals but stays nonzero in values.
      const Real cell = table.rows[ion][pathway](r);
      values[ion][pathway] = cell.v;
      WriteRealField(files, cell, layout::kFluxCell.width, layout::kFluxCell.decimals);
    }
    EndLine(files);
  }
}

// N lets the same loop serve both echo lines, which hold 10 and 11 columns; the member pointers in
// the layout array alone choose the fields and their order.
template <std::size_t N>
void WriteEchoValues(const ModelState& s, const std::array<layout::EchoColumn, N>& values, TextFiles& files) {
  WriteTextField(files, layout::kEchoValuePrefix, 0);
  for (const layout::EchoColumn& e : values) WriteRealField(files, s.*e.field, e.column.width, e.column.decimals);
}

void WriteParameterEcho(const ModelState& s, TextFiles& files) {
  WriteTextField(files, layout::kEchoHeader1, 0);
  EndLine(files);
  WriteEchoValues(s, layout::kEchoValues1, files);
  EndLine(files);
  WriteTextField(files, layout::kEchoHeader2, 0);
  EndLine(files);
  WriteEchoValues(s, layout::kEchoValues2, files);
  // Written apart from the array because EchoColumn can point only to Real members, and hp is an
  // integer.
  WriteIntegerField(files, s.hp, layout::kEchoHp.width);
  EndLine(files);
}

std::optional<double> WriteOsor(const ModelState& s, TextFiles& files) {
  WriteTextField(files, layout::kOsorLabel, 0);
  const std::optional<double> osor = OsorRatio(s);
  if (osor) {
    WriteRealField(files, *osor, layout::kOsorValue.width, layout::kOsorValue.decimals);
  } else {
    WriteTextField(files, layout::kOsorUndefined, layout::kOsorValue.width);
  }
  EndLine(files);
  return osor;
}

}  // namespace

// Walks the tables in the order of WriteClosingReport. A fault leaves as an exception, so the
// caller gets no partly filled result.
FluxTables ClosingFluxes(const ModelState& s) {
  const ReportTerms r = FormReportTerms(s);
  FluxTables values{};
  const Table* tables[3] = {&kNetFlux, &kInflux, &kEfflux};
  for (std::size_t t = 0; t < 3; ++t) {
    for (std::size_t ion = 0; ion < 4; ++ion) {
      for (std::size_t pathway = 0; pathway < 9; ++pathway) values[t][ion][pathway] = tables[t]->rows[ion][pathway](r).v;
    }
  }
  return values;
}

// Compares function pointers, not values: Na under PUMPL in the net table is O and gives true,
// while Na under PUMPN gives false even if the pump is at zero. A new empty cell must therefore
// use O itself, not a lambda of its own returning 0. The indices are unchecked and must stay below
// 3, 4 and 9.
bool FluxCellIsAlwaysZero(std::size_t table, std::size_t ion, std::size_t pathway) {
  const Table* tables[3] = {&kNetFlux, &kInflux, &kEfflux};
  return tables[table]->rows[ion][pathway] == O;
}

void WriteClosingReport(const ModelState& s, TextFiles& files, ClosingNumbers* numbers) {
  ClosingNumbers formed;
  // With no target given, the numbers go to a local, so the writers need no null checks. A given
  // target is filled in place and may be left partly filled by a fault.
  ClosingNumbers& n = numbers != nullptr ? *numbers : formed;
  EndLine(files);
  WriteParameterEcho(s, files);
  // Formed after the echo so that a fault in a shared term still leaves the parameters in the
  // output.
  const ReportTerms r = FormReportTerms(s);
  WriteTable(kNetFlux, r, files, n.fluxes[0]);
  WriteTable(kInflux, r, files, n.fluxes[1]);
  WriteTable(kEfflux, r, files, n.fluxes[2]);
  n.osor = WriteOsor(s, files);
  if (s.lowNaFlag == 1) {
    const layout::NumberColumn& v = layout::kLowSodiumValue;
    WriteTextField(files, layout::kLowSodiumLabel, 0);
    WriteTextField(files, layout::kLowSodiumTime, 0);
    WriteRealField(files, s.tLow, v.width, v.decimals);
    WriteTextField(files, layout::kLowSodiumNa, 0);
    WriteRealField(files, s.naLow, v.width, v.decimals);
    EndLine(files);
  }
}

}  // namespace cell
