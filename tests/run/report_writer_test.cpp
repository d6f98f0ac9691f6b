// The closing report: layout, table cells and the special lines.
#include "run/report_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "../support/test_states.h"
#include "solver/potential_solver.h"
#include "solver/scan_bracket.h"

namespace cell {
namespace {

// Renders closing reports in memory and checks them by line number and column, so a change in line
// count or cell width shows up here. A test takes a cell state, in most cases one from Solved, may
// alter fields afterwards without solving again, and passes it to Report. Lines splits the text at
// CRLF: a last piece without CRLF still counts as a line, while a terminated text gives no extra
// empty one. Cells reads a table row back as numbers.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A fault becomes its code, and the text written up to it is still returned, which the overflow
// test relies on. Without a `fault` pointer the code is dropped.
std::string Report(const ModelState& s, int* fault = nullptr) {
  std::string resp;
  TextFiles files;
  CreateOutputMemory(files, &resp);
  try {
    WriteClosingReport(s, files);
    CloseOutput(files);
  } catch (const Fault& f) {
    CloseAfterFault(files);
    if (fault) *fault = f.code;
  }
  return resp;
}

// Works on a copy of the state. rf carries the result of the scan into SolvePotential, so the scan
// has to come first and end in a bracket.
ModelState Solved(ModelState s) {
  RootFinderState rf;
  s.unach = -6.5;
  EXPECT_EQ(ScanBracket(s, rf), ScanOutcome::kBracketed);
  SolvePotential(s, rf);
  return s;
}

// The nine cells of table `table` (0 Net_flux, 1 Influx, 2 Efflux), row `ion`.
std::vector<double> Cells(const std::vector<std::string>& lines, int table, int ion) {
  std::istringstream row(lines[5 + 5 * table + 1 + ion].substr(16));
  std::vector<double> cells(9);
  for (double& c : cells) row >> c;
  return cells;
}

TEST(WriteClosingReport, LayoutOfTheTypicalCell) {
  const auto lines = Lines(Report(Solved(testing::TypicalCell())));
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1].size(), 77u);
  EXPECT_EQ(lines[2].size(), 77u);
  EXPECT_EQ(lines[3].size(), 114u);
  EXPECT_EQ(lines[4].size(), 114u);
  EXPECT_EQ(lines[4].substr(lines[4].size() - 5), "   20") << "hp as an integer";
  EXPECT_EQ(lines[5].size(), 92u);
  EXPECT_EQ(lines[10].size(), 89u);
  EXPECT_EQ(lines[15].size(), 92u);
  for (int table = 0; table < 3; ++table)
    for (int ion = 0; ion < 4; ++ion) EXPECT_EQ(lines[6 + 5 * table + ion].size(), 16u + 9 * 8);
  EXPECT_EQ(lines[20].substr(0, 18), "*            OSOR ");
}

TEST(WriteClosingReport, NetFluxIsInfluxPlusEffluxCellByCell) {
  const auto lines = Lines(Report(Solved(testing::TypicalCell())));
  for (int ion = 0; ion < 4; ++ion) {
    auto net = Cells(lines, 0, ion), in = Cells(lines, 1, ion), out = Cells(lines, 2, ion);
    // Three printed values, each rounded to four decimals and so off by up to 0.5e-4, can disagree
    // by 1.5e-4 in the sum.
    for (int c = 0; c < 9; ++c) EXPECT_NEAR(net[c], in[c] + out[c], 1.5e-4) << "ion " << ion << " cell " << c;
  }
  // The potassium row's PUMPL cell: (alpha/gamma)*l in and net, 0 out.
  EXPECT_NE(Cells(lines, 0, 1)[1], 0.0);
  EXPECT_EQ(Cells(lines, 0, 1)[1], Cells(lines, 1, 1)[1]);
  EXPECT_EQ(lines[16 + 1].substr(16, 16), "  0.0000  0.0000");
}

TEST(WriteClosingReport, ExactZerosHaveNoMinusSign) {
  ModelState s = Solved(testing::TypicalCell());
  s.pna = 0.0;  // EChannel of sodium: 0 times a negative
  s.inc = 0.0;  // ENC: -na*cl*0
  const auto lines = Lines(Report(s));
  // Compared as text because -0.0 equals 0.0 as a number, while printf would show it as -0.0000.
  // The first cell is -0.039 * 38 = -1.482.
  EXPECT_EQ(lines[16].substr(16, 32), " -1.4820  0.0000  0.0000  0.0000");
}

TEST(WriteClosingReport, WithoutLithiumOrChlorideOutsideLcIsAllEfflux) {
  for (int which = 0; which < 2; ++which) {
    ModelState s = Solved(testing::TypicalCell());
    (which == 0 ? s.l0 : s.cl0) = 0.0;
    const auto lines = Lines(Report(s));
    // With no influx the net is the efflux alone: -0.5 * 48 * 0.00001 = -0.00024, printed as
    // -0.0002 in both the lithium and the chloride row.
    const double lc = -0.5 * 48 * 0.00001;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%8.4f", lc);
    EXPECT_EQ(lines[8].substr(16 + 4 * 8, 8), expected);
    EXPECT_EQ(lines[9].substr(16 + 4 * 8, 8), expected);
    EXPECT_EQ(Cells(lines, 1, 2)[4], 0.0);
    EXPECT_EQ(Cells(lines, 1, 3)[4], 0.0);
  }
}

TEST(WriteClosingReport, OsorIsNotAvailableWithoutPotassiumInflux) {
  ModelState s = Solved(testing::TypicalCell());
  s.k0 = 0.0;
  int fault = 0;
  const auto lines = Lines(Report(s, &fault));
  EXPECT_EQ(fault, 0);
  EXPECT_EQ(lines[20], "*            OSOR      n/a");
  s = Solved(testing::TypicalCell());
  // k0 stays nonzero here and the pump constants are untouched, so potassium brought in by the
  // pump does not make OSOR available.
  s.ikc = s.inkcc = s.ilkcc = s.pk = 0.0;
  EXPECT_EQ(Lines(Report(s)).back(), "*            OSOR      n/a");
}

TEST(WriteClosingReport, ZeroPotentialTakesTheLimitAndCompletes) {
  ModelState s = testing::TypicalCell();  // U still 0, as after an initial range limit
  int fault = 0;
  const auto lines = Lines(Report(s, &fault));
  EXPECT_EQ(fault, 0);
  ASSERT_EQ(lines.size(), 21u);
  // Channel of sodium: pna*(na0 - na); parts pna*na0 and -pna*na.
  char net[16], in[16], out[16];
  // At U = 0 the expected cells are 0.3896 net, 0.5348 in and -0.1452 out.
  std::snprintf(net, sizeof net, "%8.4f", 0.00382 * (140 - 38));
  std::snprintf(in, sizeof in, "%8.4f", 0.00382 * 140);
  std::snprintf(out, sizeof out, "%8.4f", -0.00382 * 38);
  EXPECT_EQ(lines[6].substr(32, 8), net);
  EXPECT_EQ(lines[11].substr(32, 8), in);
  EXPECT_EQ(lines[16].substr(32, 8), out);
  EXPECT_NE(lines[20].find('.'), std::string::npos);
}

TEST(WriteClosingReport, LowSodiumLineOnlyAfterTheEvent) {
  ModelState s = Solved(testing::TypicalCell());
  EXPECT_EQ(Lines(Report(s)).size(), 21u);
  s.lowNaFlag = 1;
  s.tLow = 12.3;
  s.naLow = 0.0097;
  EXPECT_EQ(Lines(Report(s)).back(), "LOW SODIUM  t=  12.3000  na=   0.0097");
}

TEST(WriteClosingReport, OverflowStopsAtTheCellBeingComputed) {
  ModelState s = Solved(testing::TypicalCell());
  s.kp = 3e306;  // net exchange fits, kp*na0 of the sodium influx does not
  int fault = 0;
  const auto lines = Lines(Report(s, &fault));
  EXPECT_EQ(fault, kOverflow);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines.back().substr(0, 16), "*            Na ");
  EXPECT_EQ(lines.back().size(), 16u + 5 * 8) << "the cells before ILN stay written";
}

}  // namespace
}  // namespace cell
