// cellsweep's summary.csv as cellplot reads it: the rows the sweep writes,
// parsed by the plot's reader, give back every varied value and final-state
// number exactly, and the points without a final state are left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/sweep_summary.h"
#include "sweep/design.h"
#include "sweep/summary.h"

namespace {

namespace plot = cell::plot;
namespace sweep = cell::sweep;

sweep::PointResult Finished(sweep::Outcome outcome, double na, double U) {
  sweep::PointResult r;
  r.outcome = outcome;
  r.records = 11;
  r.t = 20.000000000000014;
  r.U = U;
  r.na = na;
  r.k = 158.00000000000003;
  r.l = 0.5;
  r.cl = 1e-300;
  r.VA = 15.04;
  r.z = -2.2330827067669112;
  r.osor = 1.66;
  return r;
}

TEST(SummaryRoundTrip, WhatTheSweepWritesThePlotReadsExactly) {
  const sweep::Design design(sweep::DesignOptions{{"beta=0.1,0.30000000000000004", "inkcc=0,2e-8"}, {}, {}, {}, {}, {}});
  const std::vector<sweep::VariedParameter> varied = design.Identity().varied;
  std::vector<sweep::PointResult> results = {
      Finished(sweep::Outcome::kComplete, 54.5, -41.3),
      Finished(sweep::Outcome::kSteady, 1e-05, 0.0),
      Finished(sweep::Outcome::kRangeLimit, 38, -5e-324),
      {},  // a fault
  };
  results[2].records = 0;  // a range limit at the start: no final state
  results[3].faultCode = 205;
  results[3].records = 4;
  results[3].t = 6;
  std::string csv = sweep::SummaryHeader(varied);
  for (std::uint64_t p = 0; p < results.size(); ++p) {
    sweep::PointRun point;
    point.point = p;
    design.Values(p, point.values);
    point.result = results[p];
    csv += sweep::SummaryRow(varied, point);
  }

  const plot::SweepReadResult read = plot::ParseSweepSummary(csv);
  ASSERT_TRUE(read.summary) << read.error << "\n" << csv;
  EXPECT_EQ(read.summary->parameters, (std::vector<std::string>{"beta", "inkcc"}));
  ASSERT_EQ(read.summary->points.size(), results.size());
  const std::vector<std::vector<double>> values = {{0.1, 0}, {0.1, 2e-8}, {0.30000000000000004, 0},
                                                   {0.30000000000000004, 2e-8}};
  const char* const outcomes[] = {"complete", "steady", "range-limit", "fault"};
  for (std::size_t p = 0; p < results.size(); ++p) {
    SCOPED_TRACE(p);
    const plot::SweepPoint& point = read.summary->points[p];
    const sweep::PointResult& r = results[p];
    EXPECT_EQ(point.number, std::to_string(p));
    EXPECT_EQ(point.parameters, values[p]);
    EXPECT_EQ(point.outcome, outcomes[p]);
    EXPECT_EQ(point.records, r.records);
    if (r.outcome == sweep::Outcome::kFault || r.records == 0) {
      for (const auto& value : point.value) EXPECT_FALSE(value.has_value());
      continue;
    }
    EXPECT_EQ(point.value[plot::kSweepNa], r.na);
    EXPECT_EQ(point.value[plot::kSweepK], r.k);
    EXPECT_EQ(point.value[plot::kSweepCl], r.cl);
    EXPECT_EQ(point.value[plot::kSweepU], r.U);
    EXPECT_EQ(point.value[plot::kSweepVA], r.VA);
  }

  // The fault and the range limit at the start are left out, and said so.
  const plot::SweepPlan page = plot::PlanSweep(*read.summary);
  std::size_t drawn = 0;
  for (const plot::SweepLine& line : page.lines) drawn += line.x.size();
  EXPECT_EQ(drawn, 2u);
  EXPECT_FALSE(page.notes.empty());
}

}  // namespace
