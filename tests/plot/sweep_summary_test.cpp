// Reading a sweep summary and arranging its points into lines.
#include "plot/sweep_summary.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/csv.h"

namespace {

using namespace cell::plot;
using cell::SplitCsvRows;

using Rows = std::vector<std::vector<std::string>>;

TEST(SweepSummary, SplitsCsvRows) {
  // Rows may end in CRLF or a bare LF, and a last row without a line end still counts. Within
  // quotes, commas and line breaks belong to the field and a doubled quote stands for one; a
  // trailing comma adds an empty field.
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"1,,3\r\n", {{"1", "", "3"}}},
      {"\"x,y\",\"say \"\"hi\"\"\"\r\n", {{"x,y", "say \"hi\""}}},
      {"\"two\r\nlines\",z\r\n", {{"two\r\nlines", "z"}}},
      {"a,\r\n", {{"a", ""}}},
  };
  for (const auto& [text, rows] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SplitCsvRows(text), rows);
  }
}

// Sixteen columns. The names between point and outcome, here beta and inkcc, are the ones read as
// varied parameters, so rows built on this header need both values before the outcome.
constexpr const char* kHeader =
    "point,beta,inkcc,outcome,fault code,records,final t,U*26.7,na,k,l,cl,(V/A)*1000,z,low-sodium time,OSOR\r\n";

TEST(SweepSummary, FindsColumnsByName) {
  const std::string csv = std::string(kHeader) +
                          "0,0.01,0,complete,,11,20,-41.3,54.5,145.3,0.279,38.5,13.82,-2.2,,1.5\r\n"
                          "1,0.1,0,fault,200,3,,,,,,,,,,\r\n";
  const SweepReadResult read = ParseSweepSummary(csv);
  ASSERT_TRUE(read.summary) << read.error;
  EXPECT_EQ(read.summary->parameters, (std::vector<std::string>{"beta", "inkcc"}));
  ASSERT_EQ(read.summary->points.size(), 2u);
  const SweepPoint& p = read.summary->points[0];
  EXPECT_EQ(p.parameters, (std::vector<double>{0.01, 0}));
  EXPECT_EQ(p.outcome, "complete");
  EXPECT_EQ(p.value[kSweepNa], 54.5);
  EXPECT_EQ(p.value[kSweepK], 145.3);
  EXPECT_EQ(p.value[kSweepCl], 38.5);
  EXPECT_EQ(p.value[kSweepU], -41.3);
  EXPECT_EQ(p.value[kSweepVA], 13.82);
  // An empty field is read as no value, not as 0, which would pass for a real result.
  EXPECT_FALSE(read.summary->points[1].value[kSweepNa].has_value());
  EXPECT_EQ(p.time, 20.0);
  EXPECT_FALSE(read.summary->points[1].time.has_value());

  // Other spellings and another order of the final-state columns.
  const SweepReadResult other =
      ParseSweepSummary("Point,B0,Outcome,final na,final cl,final k,U·26.7,V/A*1000\n7,60,steady,1,2,3,4,5\n");
  ASSERT_TRUE(other.summary) << other.error;
  // Values are stored in the order of the quantity constants, not of the file: the row gives na 1,
  // cl 2, k 3, and the array holds na 1, k 3, cl 2, then U and V/A.
  EXPECT_EQ(other.summary->points[0].value,
            (std::array<std::optional<double>, kSweepQuantityCount>{1.0, 3.0, 2.0, 4.0, 5.0}));

  // The names of the sweep database's points table.
  const SweepReadResult store = ParseSweepSummary(
      "point,beta,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
      "volume_per_anion_x1000,anion_charge,low_sodium_time,osor\r\n3,0.02,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n");
  ASSERT_TRUE(store.summary) << store.error;
  // In this layout the potential comes before the concentrations, yet -41 still lands fourth,
  // after sodium, potassium and chloride. Lithium, 0.3, is not among the stored quantities.
  EXPECT_EQ(store.summary->points[0].value,
            (std::array<std::optional<double>, kSweepQuantityCount>{54.0, 145.0, 38.0, -41.0, 13.8}));
}

// Row numbers in the errors count the header as row 1. Both bad rows are shorter than the header:
// the one that reaches its outcome is reported for the value "fast", while the one that stops
// before it is reported for its length.
TEST(SweepSummary, RejectsSummariesItCannotRead) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it is empty"},
      {"point,beta,na,k,cl,U,VA\n", "no \"outcome\" column"},
      {"point,beta,outcome,na,k,U,VA\n", "no \"cl\" column"},
      // "na0" is a parameter name, not the final na.
      {"point,na0,outcome,na0,k,cl,U,VA\n", "no \"na\" column"},
      {std::string(kHeader) + "0,fast,0,complete\r\n", "row 2: the value of beta is not a number: \"fast\""},
      {std::string(kHeader) + "0,0.1\r\n", "row 2 has too few fields"},
  };
  for (const auto& [csv, error] : cases) {
    SCOPED_TRACE(csv);
    const SweepReadResult read = ParseSweepSummary(csv);
    EXPECT_FALSE(read.summary);
    // Searches for a part of the error, so the wording around it may change without breaking the
    // test.
    EXPECT_NE(read.error.find(error), std::string::npos) << read.error;
  }
}

// Values are log-spaced when neighbours, once sorted and with repeats dropped, keep a constant
// ratio: 1, 2, 4, 7 fails because 7/4 is 1.75 and not 2. The half-decade case carries rounding
// from pow, so the ratios cannot be compared bit for bit. A zero rules a log scale out, having no
// logarithm.
TEST(SweepSummary, TellsLogSpacedValues) {
  const std::vector<std::pair<std::vector<double>, bool>> cases = {
      {{0.001, 0.01, 0.1, 1}, true},
      {{1, 0.1, 0.01}, true},  // order does not matter
      {{1e-8, 1e-8, 1e-7, 1e-6}, true},
      {{0.01 * std::pow(10, 0.0), 0.01 * std::pow(10, 0.5), 0.01 * std::pow(10, 1.0)}, true},
      {{1, 2, 3, 4}, false},
      {{1, 10}, false},  // two values: no telling
      {{0, 1, 10, 100}, false},
      {{1, 2, 4, 7}, false},
  };
  for (const auto& [values, log] : cases) EXPECT_EQ(IsLogSpaced(values), log) << values.size();
}

// Builds a summary without going through CSV. Quantity q of a point is 100 times its first
// parameter plus q, so an expected value shows which point and quantity it came from: 303 is
// quantity 3 at x = 3. Records and time are not set here.
SweepSummary Grid(const std::vector<std::vector<double>>& points, std::vector<std::string> names) {
  SweepSummary s;
  s.parameters = std::move(names);
  for (std::size_t i = 0; i < points.size(); ++i) {
    SweepPoint p;
    p.number = std::to_string(i);
    p.parameters = points[i];
    p.outcome = "complete";
    for (int q = 0; q < kSweepQuantityCount; ++q) p.value[q] = 100 * points[i][0] + q;
    s.points.push_back(p);
  }
  return s;
}

// The drawn state is that at the end of each run: the plan says when.
TEST(SweepSummary, SaysAtWhichTimeTheRunsEnded) {
  const std::string header =
      "point,beta,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
      "volume_per_anion_x1000,anion_charge,low_sodium_time,osor\r\n";
  const struct {
    const char* rows;
    const char* endTime;
  } cases[] = {
      {"0,0.01,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n1,0.02,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n",
       "t = 20"},
      {"0,0.01,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n1,0.02,steady,,6,10.5,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n",
       "t = 10.5 to 20"},
      // A fault's time is not drawn.
      {"0,0.01,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n1,0.02,fault,200,3,0.3,,,,,,,,,\r\n", "t = 20"},
  };
  for (const auto& c : cases) {
    const SweepReadResult read = ParseSweepSummary(header + c.rows);
    ASSERT_TRUE(read.summary) << read.error;
    // One common end time is shown alone, differing ones as smallest to largest: 20 and 10.5 give
    // "t = 10.5 to 20" although 20 comes first. The fault's 0.3 does not widen the range.
    EXPECT_EQ(PlanSweep(*read.summary).endTime, c.endTime) << c.rows;
  }
  const SweepReadResult without =
      ParseSweepSummary("Point,B0,Outcome,final na,final cl,final k,U·26.7,V/A*1000\n7,60,steady,1,2,3,4,5\n");
  ASSERT_TRUE(without.summary) << without.error;
  // This header has no time column, so the plan leaves the end time empty.
  EXPECT_EQ(PlanSweep(*without.summary).endTime, "");
}

// A sample is no grid: every drawn point is kept for the scatter plots.
TEST(SweepSummary, PlansASampleAsScattersOfItsCompletedPoints) {
  const std::string header =
      "point,beta,pna,outcome,fault_code,records,time,potential_mv,sodium,potassium,lithium,chloride,"
      "volume_per_anion_x1000,anion_charge,low_sodium_time,osor\r\n";
  const std::string sample = header +
                             "0,0.01,0.003,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n"
                             "1,0.03,0.001,complete,,11,20,-40,50,140,0.3,37,13.1,-2.2,,1.1\r\n"
                             "2,0.02,0.004,fault,200,3,,,,,,,,,,\r\n";
  const SweepReadResult read = ParseSweepSummary(sample);
  ASSERT_TRUE(read.summary) << read.error;
  // Three points with three different values of each parameter are far from the nine a full grid
  // would need, so this counts as a sample.
  const std::optional<SamplePlan> plan = PlanSample(*read.summary);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->parameters, (std::vector<std::string>{"beta", "pna"}));
  // x holds one list per parameter, y one per quantity, and the same index in them is the same
  // point. The points stay in row order, unsorted, as 0.003 before 0.001 shows.
  EXPECT_EQ(plan->x, (std::vector<std::vector<double>>{{0.01, 0.03}, {0.003, 0.001}}));
  EXPECT_EQ(plan->y[kSweepNa], (std::vector<double>{54, 50}));
  EXPECT_EQ(plan->y[kSweepVA], (std::vector<double>{13.8, 13.1}));
  EXPECT_EQ(plan->endTime, "t = 20");
  ASSERT_EQ(plan->notes.size(), 1u);
  // rfind with position 0 tests for a prefix, leaving the rest of the note open.
  EXPECT_EQ(plan->notes[0].rfind("1 point without a final state left out", 0), 0u) << plan->notes[0];

  // A grid (2 x 2 values, 4 points) and one varied parameter are drawn as lines.
  const std::string grid = header +
                           "0,0.01,0.001,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n"
                           "1,0.02,0.001,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n"
                           "2,0.01,0.002,complete,,11,20,-41,54,145,0.3,38,13.8,-2.2,,1.1\r\n"
                           "3,0.02,0.002,fault,200,3,,,,,,,,,,\r\n";
  // The fault at the fourth point does not turn the grid into a sample.
  EXPECT_FALSE(PlanSample(*ParseSweepSummary(grid).summary));
  EXPECT_FALSE(PlanSample(*ParseSweepSummary("point,beta,outcome,na,k,cl,U,V/A\n0,1,complete,1,2,3,4,5\n1,2,complete,1,2,3,4,5\n").summary));
}

TEST(SweepSummary, PlansOneLinePerValueOfTheSecondParameter) {
  // The x values are given out of order on purpose: the lines must come back sorted by x, with
  // each y still beside its own x.
  SweepSummary s = Grid({{0.3, 0}, {0.1, 0}, {0.2, 0}, {0.3, 1}, {0.1, 1}, {0.2, 1}, {0.4, 1}}, {"beta", "inkcc"});
  // The point keeps the values Grid gave it, so it is the outcome, not a missing number, that
  // leaves 0.4 out of the second line.
  s.points[6].outcome = "fault";
  const SweepPlan plan = PlanSweep(s);
  EXPECT_EQ(plan.xName, "beta");
  EXPECT_EQ(plan.lineName, "inkcc");
  EXPECT_FALSE(plan.logX);
  ASSERT_EQ(plan.lines.size(), 2u);
  EXPECT_EQ(plan.lines[0].secondValue, 0.0);
  EXPECT_EQ(plan.lines[0].x, (std::vector<double>{0.1, 0.2, 0.3}));
  EXPECT_EQ(plan.lines[0].y[kSweepNa], (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(plan.lines[1].x, (std::vector<double>{0.1, 0.2, 0.3}));  // the fault point is left out
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.notes[0], "1 point without a final state left out (1 stopped on a fault)");
  EXPECT_EQ(plan.lines[0].label, "inkcc = 0");
  EXPECT_EQ(plan.lines[1].label, "inkcc = 1");
}

TEST(SweepSummary, KeepsTheFirstValuesOfFurtherParameters) {
  // The third parameter takes two values, 5 and 6. The plan keeps the first, 5, and counts the
  // three points at 6 in its note; kv is 0 throughout, hence a single line.
  const SweepSummary s =
      Grid({{1, 0, 5}, {10, 0, 5}, {100, 0, 5}, {1, 0, 6}, {10, 0, 6}, {100, 0, 6}}, {"B0", "kv", "hp"});
  const SweepPlan plan = PlanSweep(s);
  EXPECT_TRUE(plan.logX);
  ASSERT_EQ(plan.lines.size(), 1u);
  EXPECT_EQ(plan.lines[0].x, (std::vector<double>{1, 10, 100}));
  ASSERT_EQ(plan.notes.size(), 1u);
  EXPECT_EQ(plan.slice, "hp = 5");
  EXPECT_EQ(plan.notes[0], "showing only the points with hp = 5 (3 points with other values left out)");
}

TEST(SweepSummary, NamesOnlyTheFurtherParametersThatVary) {
  const SweepSummary s = Grid({{1, 0, 5, 7}, {10, 0, 5, 7}, {1, 0, 6, 7}, {10, 0, 6, 7}}, {"B0", "kv", "hp", "pk"});
  const SweepPlan plan = PlanSweep(s);
  // pk is 7 at every point, so naming it would tell the reader nothing; hp varies and is named.
  EXPECT_EQ(plan.slice, "hp = 5");
  const SweepPlan constant = PlanSweep(Grid({{1, 0, 5}, {10, 0, 5}}, {"B0", "kv", "hp"}));
  // With hp at 5 everywhere nothing is left out, so there is neither a slice nor a note.
  EXPECT_EQ(constant.slice, "");
  EXPECT_TRUE(constant.notes.empty());
}

TEST(SweepSummary, DrawsOneLineForOneParameterAndGapsForMissingValues) {
  SweepSummary s = Grid({{1}, {2}, {3}}, {"pna"});
  s.points[1].value[kSweepU].reset();
  const SweepPlan plan = PlanSweep(s);
  ASSERT_EQ(plan.lines.size(), 1u);
  EXPECT_FALSE(plan.lines[0].secondValue.has_value());
  EXPECT_TRUE(plan.lineName.empty());
  // A missing value becomes NaN in its own place instead of being dropped, so y keeps the length
  // of x and the third value, 303, stays at index 2.
  EXPECT_TRUE(std::isnan(plan.lines[0].y[kSweepU][1]));
  EXPECT_EQ(plan.lines[0].y[kSweepU][2], 303);
}

// What cellsweep writes for a range limit at the start: outcome range-limit,
// no record, and the starting state in the value columns (U = 0). Such
// points, faults and points without values have no final state to draw.
TEST(SweepSummary, LeavesOutPointsWithoutAFinalState) {
  const std::string csv = std::string(kHeader) +
                          "0,0.01,0,complete,,11,20,-41.3,54.5,145.3,0.279,38.5,13.82,-2.2,,1.5\r\n"
                          "1,0.02,0,range-limit,,0,0,0,38,158,0.5,48,15.04,-2.2,,\r\n"
                          "2,0.03,0,range-limit,,4,6,-45,40,150,0.4,40,14,-2.2,,1.2\r\n"
                          "3,0.04,0,fault,205,2,2,,,,,,,,,\r\n"
                          "4,0.05,0,steady,,5,8,-46,36,160,0.3,37,13.6,-2.2,,2\r\n"
                          "5,0.06,0,range-limit,,0,0,0,38,158,0.5,48,15.04,-2.2,,\r\n";
  const SweepReadResult read = ParseSweepSummary(csv);
  ASSERT_TRUE(read.summary) << read.error;
  // The zero record count is what marks this point as lacking a final state: its value columns are
  // filled, and its outcome is the same as that of point 2, which is drawn.
  EXPECT_EQ(read.summary->points[1].records, 0.0);
  const SweepPlan plan = PlanSweep(*read.summary);
  ASSERT_EQ(plan.lines.size(), 1u);
  // A range limit after some records keeps its last state.
  EXPECT_EQ(plan.lines[0].x, (std::vector<double>{0.01, 0.03, 0.05}));
  EXPECT_EQ(plan.lines[0].y[kSweepU], (std::vector<double>{-41.3, -45, -46}));
  ASSERT_EQ(plan.notes.size(), 1u);
  // Points 1, 3 and 5 are left out: one fault and two range limits with no records.
  EXPECT_EQ(plan.notes[0],
            "3 points without a final state left out (1 stopped on a fault, 2 hit the range limit at the start)");
}

TEST(SweepSummary, LabelsLinesWithShortButDistinctValues) {
  // The first two values of pk both round to 0.005854 at four significant digits, so their labels
  // need a fifth, while 0.012345678 can stay at 0.01235.
  SweepSummary s = Grid({{1, 0.0058538995686139},
                         {1, 0.0058541},
                         {1, 0.012345678},
                         {1, 1e-8},
                         {1, 0.1 + 0.2},
                         {1, 123456789}},
                        {"beta", "pk"});
  const SweepPlan plan = PlanSweep(s);
  std::vector<std::string> labels;
  for (const auto& line : plan.lines) labels.push_back(line.label);
  // Lines come in rising order of pk, not in the order given, so 1e-08 moves to the front. 0.1 +
  // 0.2 is labelled 0.3 without its rounding error, and the large whole number keeps its digits.
  EXPECT_EQ(labels, (std::vector<std::string>{"pk = 1e-08", "pk = 0.0058539", "pk = 0.0058541", "pk = 0.01235",
                                              "pk = 0.3", "pk = 123456789"}));
}

}  // namespace
