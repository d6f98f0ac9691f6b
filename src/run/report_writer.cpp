#include "run/report_writer.h"

#include <array>

#include "model/pathways.h"

namespace cell {

namespace {

// The values the report forms once, after the echo and before the tables.
struct ReportTerms {
  const ModelState& s;
  ChannelFactors f;
  Real NC, KC, LC, NKCC, LKCC;
  Real ENC, EKC, ELC, ENKCC, ELKCC;
};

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
  const char* header;
  std::array<Row, 4> rows;  // Na, K, Li, Cl
};

constexpr const char* kRowLabels[4] = {"*            Na ", "*            K  ", "*            Li ", "*            Cl "};

// clang-format off
constexpr Cell O = [](const ReportTerms&) -> Real { return 0.0; };

constexpr Table kNetFlux{
  "*        Net_flux  PUMPN  PUMPL  Channel     NC      LC      LN      KC     NKCC    LKCC    ",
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
     [](const ReportTerms& r) -> Real { return -r.s.kp * (r.s.na0 * r.s.l - r.s.na * r.s.l0); }, O, O,
     [](const ReportTerms& r) { return r.LKCC; }},
    {O, O, [](const ReportTerms& r) { return ChannelCl(r.s, r.f); },
     [](const ReportTerms& r) { return r.NC; },
     [](const ReportTerms& r) { return r.LC; }, O,
     [](const ReportTerms& r) { return r.KC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.NKCC; },
     [](const ReportTerms& r) -> Real { return 2.0 * r.LKCC; }},
  }}};

constexpr Table kInflux{
  "*        Influx    PUMPN   PUMPL IChannel  INC     ILC     ILN      IKC     INKCC   ILKCC",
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

constexpr Table kEfflux{
  "*        Efflux  PUMPN  PUMPL  EChannel    ENC     ELC     ELN      EKC    ENKCC   ELKCC    ",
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

void WriteTable(const Table& table, const ReportTerms& r, TextFiles& files) {
  WriteTextField(files, table.header, 0);
  EndLine(files);
  for (std::size_t ion = 0; ion < 4; ++ion) {
    WriteTextField(files, kRowLabels[ion], 0);
    for (Cell cell : table.rows[ion]) WriteRealField(files, cell(r), 8, 4);
    EndLine(files);
  }
}

// One number of the parameter echo: the field, its width and decimals.
struct EchoField {
  Real ModelState::*field;
  int width;
  int decimals;
};

constexpr EchoField kEchoFirst[] = {
    {&ModelState::na0, 7, 2},   {&ModelState::k0, 7, 2},   {&ModelState::cl0, 7, 2},
    {&ModelState::l0, 7, 2},    {&ModelState::B0, 6, 1},   {&ModelState::kv, 5, 2},
    {&ModelState::alpha, 7, 3}, {&ModelState::beta, 7, 3}, {&ModelState::gamma, 5, 2},
    {&ModelState::z, 8, 2}};

constexpr EchoField kEchoSecond[] = {
    {&ModelState::pna, 8, 5},   {&ModelState::pk, 7, 4},     {&ModelState::pl, 8, 5},
    {&ModelState::pcl, 8, 5},   {&ModelState::inc, 10, 6},   {&ModelState::ikc, 9, 5},
    {&ModelState::ilc, 10, 6},  {&ModelState::inkcc, 11, 8}, {&ModelState::ilkcc, 11, 8},
    {&ModelState::AV, 6, 2},    {&ModelState::kp, 10, 7}};

template <std::size_t N>
void WriteEchoValues(const ModelState& s, const EchoField (&fields)[N], TextFiles& files) {
  WriteTextField(files, "*          ", 0);
  for (const EchoField& f : fields) WriteRealField(files, s.*f.field, f.width, f.decimals);
}

void WriteParameterEcho(const ModelState& s, TextFiles& files) {
  WriteTextField(files, "*           na0       k0  cl0       l0    B0   kv  alpha   beta  gamma     z ", 0);
  EndLine(files);
  WriteEchoValues(s, kEchoFirst, files);
  EndLine(files);
  WriteTextField(files,
                 "*           pna      pk       pl      pcl     inc        ikc     ilc        inkcc     ilkcc     A/V", 0);
  WriteTextField(files, "       kp    hp", 0);
  EndLine(files);
  WriteEchoValues(s, kEchoSecond, files);
  WriteIntegerField(files, s.hp, 5);
  EndLine(files);
}

void WriteOsor(const ModelState& s, TextFiles& files) {
  WriteTextField(files, "*            OSOR ", 0);
  const std::optional<double> osor = OsorRatio(s);
  if (osor) {
    WriteRealField(files, *osor, 8, 2);
  } else {
    WriteTextField(files, "n/a", 8);
  }
  EndLine(files);
}

}  // namespace

std::optional<double> OsorRatio(const ModelState& s) {
  const ChannelFactors f = ChannelFactorsAt(s.U);
  const Real pumped = PumpNaKIn(s);
  const RealExpr cotransport =
      s.ikc * s.k0 * s.cl0 + s.inkcc * s.na0 * s.k0 * s.cl0 * s.cl0 + s.ilkcc * s.l0 * s.k0 * s.cl0 * s.cl0;
  // The last term is the potassium IChannel, subtracted in its positive form.
  const Real denominator = f.atLimit ? cotransport + s.pk * s.k0 : cotransport - s.pk * s.U * s.k0 / f.oneMinusExpU;
  if (denominator == 0.0) return std::nullopt;
  const Real ratio = pumped / denominator;
  return ratio.v;
}

void WriteClosingReport(const ModelState& s, TextFiles& files) {
  EndLine(files);
  WriteParameterEcho(s, files);
  const ReportTerms r = FormReportTerms(s);
  WriteTable(kNetFlux, r, files);
  WriteTable(kInflux, r, files);
  WriteTable(kEfflux, r, files);
  WriteOsor(s, files);
  if (s.lowNaFlag == 1) {
    WriteTextField(files, "LOW SODIUM  ", 0);
    WriteTextField(files, "t=", 0);
    WriteRealField(files, s.tLow, 9, 4);
    WriteTextField(files, "  na=", 0);
    WriteRealField(files, s.naLow, 9, 4);
    EndLine(files);
  }
}

}  // namespace cell
