// Rows of summary.csv.
#include "sweep/summary.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/csv.h"

namespace cell::sweep {
namespace {

// A comma, a quote or a line break brings on the quotes, and a quote inside is doubled. Empty text
// stays bare, blanks and brackets too.
TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvField("steady"), "steady");
  EXPECT_EQ(CsvField("(V/A)*1000"), "(V/A)*1000");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
}

// Counts commas, so it holds only for rows without a quoted comma, as the header and the fault's
// row below are.
std::size_t Fields(const std::string& row) { return static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1; }

TEST(SplitCsvRows, ReadsWhatCsvFieldWrites) {
  // Three row endings in one text: CR LF after an empty last field, LF alone, and none at all. The
  // CR LF inside the quotes must not end a row.
  const std::string text = CsvField("a,b") + "," + CsvField("say \"hi\"") + ",\r\n" + CsvField("two\r\nlines") + "\nlast";
  const std::vector<std::vector<std::string>> rows = SplitCsvRows(text);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"a,b", "say \"hi\"", ""}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"two\r\nlines"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"last"}));
  EXPECT_TRUE(SplitCsvRows("").empty());
  EXPECT_EQ(SplitCsvRows("x\r\n\r\ny\r\n").size(), 3u);  // an empty line inside is a row
}

TEST(Summary, RowsHaveTheHeadersColumnsInShortestForm) {
  // The first number of each is its place in PointRun::values, which is why the values set below
  // go to 11 and 23.
  const std::vector<VariedParameter> varied = {{11, "grid", "0.1,0.30000000000000004", 2}, {23, "grid", "5,20", 2}};
  const std::string header = SummaryHeader(varied);
  EXPECT_EQ(header,
            "point,beta,hp,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
            "volume_per_anion_x1000,anion_charge,low_sodium_time,osor\r\n");

  PointRun done;
  done.point = 3;
  done.values[11] = 0.30000000000000004;
  done.values[23] = 20;
  PointResult& r = done.result;
  r.outcome = Outcome::kComplete;
  r.records = 11;
  // Needs all 17 digits to read back as the same double, so a rounded column would show up here.
  r.t = 20.000000000000014;
  r.U = -41.5;
  r.na = 1e-05;
  r.k = 158;
  r.l = 0.5;
  r.cl = 48;
  r.VA = 15.04;
  r.z = -2.2330827067669112;
  r.osor = 1.66;
  EXPECT_EQ(SummaryRow(varied, done),
            "3,0.30000000000000004,20,complete,,11,20.000000000000014,-41.5,1e-05,158,0.5,48,15.04,"
            "-2.2330827067669112,,1.66\r\n");

  // A range limit before the first record has no final state; a fault
  // has neither state nor OSOR.
  r.outcome = Outcome::kRangeLimit;
  // The state set above stays in r, so the blanks must come from the record count and not from
  // missing values.
  r.records = 0;
  r.t = 0;
  EXPECT_EQ(SummaryRow(varied, done), "3,0.30000000000000004,20,range-limit,,0,0,,,,,,,,,1.66\r\n");
  PointRun fault;
  fault.values[11] = 0.1;
  fault.values[23] = 5;
  fault.result.outcome = Outcome::kFault;
  fault.result.faultCode = 205;
  fault.result.records = 4;
  fault.result.t = 6.0;
  // Set on purpose: the row has to leave out the OSOR of a fault even when there is one.
  fault.result.osor = 2.0;
  const std::string row = SummaryRow(varied, fault);
  EXPECT_EQ(row, "0,0.1,5,fault,205,4,6,,,,,,,,,\r\n");
  EXPECT_EQ(Fields(row), Fields(header));
}

}  // namespace
}  // namespace cell::sweep
