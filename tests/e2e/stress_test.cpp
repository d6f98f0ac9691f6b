// Stress runs: parameters at the edges of the model drive the cell to
// negative, zero or overflowing concentrations. Each run must end in a
// complete run or in its fault, with a resp.txt of CR LF lines of text and
// the expected lines in it.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_runner.h"

namespace {

// The worked example's medium and cell, for cases that change a few values.
// Order: na0 k0 cl0 l0 B0 | kv | naInit kInit lInit clInit | alpha beta gamma
// | pna pk pl pcl | inc ikc ilc inkcc ilkcc kp | hp
std::string Values(const std::string& medium, const std::string& kv, const std::string& inc, const std::string& hp) {
  return medium + "\r\n" + kv + "\r\n38 158 0.5 48\r\n0.05 0.039 1.5\r\n0.00382 0.0284 0.003 0.0227\r\n" + inc +
         " 0.00001 0.00001 2e-8 1e-8 0.0001\r\n" + hp;
}

std::string AllValues(const std::string& real, const std::string& hp) {
  std::string values;
  for (int i = 0; i < 23; ++i) values += real + (i % 6 == 5 ? "\r\n" : " ");
  return values + hp;
}

const std::string kScanLimitLines =
    "        RANGE LIMIT\r\n***************unach=   0.195 ukon=   0.208\r\n       RANGE LIMIT\r\n";

struct StressCase {
  const char* name;
  std::string values;
  int status;
  bool badInitialData;
  int records;          // record lines in the table; -1: at least one
  bool rangeLimit;      // the scan's two lines and the driver's line
  std::vector<std::string> fragments;  // further text that resp.txt holds
};

void PrintTo(const StressCase& c, std::ostream* os) { *os << c.name; }

std::vector<StressCase> Cases() {
  const std::string medium = "140 5.8 116 1.0 48.2";
  return {
      // 32767 steps per record: the cell settles within the first record,
      // which is written at t = 3276.7.
      {"hp_at_16_bit_limit", Values(medium, "1", "0.00001", "32767"), 0, false, 2, false,
       {"\r\n  3277 ", " 0.000100032767\r\n"}},
      // kv = 0 empties the cell: every internal concentration is 0 at the
      // start, every potential column is the mark "0", and ions flow in.
      {"empty_cell", Values(medium, "0", "0.00001", "20"), 0, true, 11, false,
       {"\r\n     0 ", "    0.0    0.0     0.000    0.0   3.220000   0.00000   0.00000   0.00000   0.00000\r\n"}},
      // A strong Na-Cl cotransport empties sodium and chloride past zero in
      // the first step; the next potential search finds no bracket.
      {"sodium_driven_negative", Values("10 5.8 10 1.0 300", "1", "1", "20"), 0, false, 1, true,
       {"\r\nLOW SODIUM  t=   0.0000  na= -"}},
      // No ions outside and no osmolyte: the rates divide by the external
      // osmolarity 0 in the first step, after record 0.
      {"empty_medium", Values("0 0 0 0 0", "1", "0.00001", "20"), 200, true, 1, false,
       {"   38.0  158.0     0.500   48.0  -4.090000   0.00000   0.00000   0.00000   0.00000\r\n"}},
      // No ions outside, only the osmolyte: the cell swells without bound
      // until a product overflows.
      {"medium_of_osmolyte_only", Values("0 0 0 0 48.2", "1", "0.00001", "20"), 205, true, -1, false, {}},
      // Every real at 1E-38: no sign change of the current in the scan.
      {"all_reals_1e_minus_38", AllValues("1E-38", "20"), 0, false, 0, true,
       {"\r\n*             0.00   0.00   0.00   0.00   0.0 0.00  0.000  0.000 0.00    0.00\r\n"}},
      // Every real at 1E38: internal concentrations of 1E76 are written in
      // record 0 in full; the Na-K-2Cl product then overflows in the rates.
      {"all_reals_1e38", AllValues("1E38", "20"), 205, true, 1, false,
       {"\r\n     0 ", "1" + std::string(76, '0') + ".0", "  -0.00"}},
  };
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Record lines: those between the header's empty line and the next line
// that is not a record.
int RecordLines(const std::vector<std::string>& lines) {
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind("     t  U ", 0) != 0) ++i;
  if (i == lines.size()) return 0;
  int records = 0;
  for (i += 2; i < lines.size() && !lines[i].empty() && lines[i].find("RANGE LIMIT") == std::string::npos; ++i) {
    ++records;
  }
  return records;
}

void ExpectWellFormed(const std::string& resp) {
  ASSERT_GE(resp.size(), 2u);
  EXPECT_EQ(resp.substr(resp.size() - 2), "\r\n");
  for (std::size_t i = 0; i < resp.size(); ++i) {
    const auto c = static_cast<unsigned char>(resp[i]);
    if (c == '\r') {
      ASSERT_EQ(resp[i + 1], '\n') << "lone CR at " << i;
    } else if (c == '\n') {
      ASSERT_EQ(resp[i - 1], '\r') << "lone LF at " << i;
    } else {
      ASSERT_TRUE(c >= 32 && c < 127) << "character " << int{c} << " at " << i;
    }
  }
  std::string lower = resp;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(lower.find("nan"), std::string::npos);
  for (std::size_t i = lower.find("inf"); i != std::string::npos; i = lower.find("inf", i + 1)) {
    EXPECT_EQ(resp.compare(i, 6, "Influx"), 0) << "non-finite number at " << i;
  }
}

class StressRun : public ::testing::TestWithParam<StressCase> {};

TEST_P(StressRun, EndsInItsOutcomeWithWellFormedFile) {
  const StressCase& c = GetParam();
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile(c.values));
  const e2e::ProgramResult result = e2e::RunProgram(dir);

  EXPECT_EQ(result.status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(result.console, "");
  } else {
    EXPECT_EQ(e2e::WithoutLocation(result.console), e2e::FaultLine(c.status));
  }
  ASSERT_TRUE(dir.Resp().has_value());
  const std::string resp = *dir.Resp();
  ExpectWellFormed(resp);
  const std::vector<std::string> lines = Lines(resp);
  ASSERT_FALSE(lines.empty());

  EXPECT_EQ(lines.front() == "BAD INITIAL DATA", c.badInitialData);
  if (c.records >= 0) {
    EXPECT_EQ(RecordLines(lines), c.records);
  } else {
    EXPECT_GE(RecordLines(lines), 1);
  }
  EXPECT_EQ(resp.find(kScanLimitLines) != std::string::npos, c.rangeLimit);
  for (const std::string& fragment : c.fragments) EXPECT_NE(resp.find(fragment), std::string::npos) << fragment;

  // A complete run ends with the closing report; a fault stop comes before it.
  const bool hasReport = resp.find("\r\n*            OSOR ") != std::string::npos;
  EXPECT_EQ(hasReport, c.status == 0);
  if (hasReport) {
    const std::string& last = lines.back();
    EXPECT_TRUE(last.rfind("*            OSOR ", 0) == 0 || last.rfind("LOW SODIUM  ", 0) == 0) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(Extremes, StressRun, ::testing::ValuesIn(Cases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
