// Rows of summary.csv.
#include "sweep/summary.h"

#include <gtest/gtest.h>

namespace cell::sweep {
namespace {

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvField("steady"), "steady");
  EXPECT_EQ(CsvField("(V/A)*1000"), "(V/A)*1000");
  EXPECT_EQ(CsvField(""), "");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
}

std::size_t Fields(const std::string& row) { return static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1; }

TEST(Summary, RowsHaveTheHeadersColumnsInShortestForm) {
  const SweepPlan plan = BuildPlan({"beta=0.1,0.30000000000000004", "hp=5,20"});
  const std::string header = SummaryHeader(plan);
  EXPECT_EQ(header,
            "point,beta,hp,outcome,fault_code,records,t,U,na,k,l,cl,(V/A)*1000,z,t_low_na,OSOR\r\n");

  PointResult done;
  done.outcome = Outcome::kComplete;
  done.records = 11;
  done.t = 20.000000000000014;
  done.U = -41.5;
  done.na = 1e-05;
  done.k = 158;
  done.l = 0.5;
  done.cl = 48;
  done.VA = 15.04;
  done.z = -2.2330827067669112;
  done.osor = 1.66;
  EXPECT_EQ(SummaryRow(plan, 3, done),
            "3,0.30000000000000004,20,complete,,11,20.000000000000014,-41.5,1e-05,158,0.5,48,15.04,"
            "-2.2330827067669112,,1.66\r\n");

  PointResult fault;
  fault.outcome = Outcome::kFault;
  fault.faultCode = 205;
  fault.records = 4;
  fault.t = 6.0;
  const std::string row = SummaryRow(plan, 0, fault);
  EXPECT_EQ(row, "0,0.1,5,fault,205,4,6,,,,,,,,,\r\n");
  EXPECT_EQ(Fields(row), Fields(header));
}

}  // namespace
}  // namespace cell::sweep
