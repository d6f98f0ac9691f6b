#include "sens/report.h"

#include <gtest/gtest.h>

namespace cell::sens {
namespace {

OutputResult Result(const char* name, std::optional<TimeSpan> time, bool protocol = false) {
  std::vector<OutputSpec> outputs = {*ParseOutput(name, protocol)};
  UseProtocolTimes(outputs, protocol);
  return {outputs[0], SobolResult{16, 16, 0.0, {}}, time};
}

TEST(OutputLabel, NamesTheTimeOfTheState) {
  // The state at a run's end is labelled with its time, never as a bare
  // "final" value; times are those of the step grid, so a sum of steps
  // that misses 20 by a rounding error is still t = 20.
  struct Case {
    const char* name;
    std::optional<TimeSpan> time;
    bool protocol;
    const char* label;
  };
  const Case cases[] = {
      {"na", TimeSpan{20, 20}, false, "na at t = 20"},
      {"U", TimeSpan{19.999999999999996, 20.000000000000004}, false, "U in mV at t = 20"},
      {"V/A", TimeSpan{12.3, 20}, false, "(V/A)*1000 at t = 12.3 to 20"},
      {"osor", std::nullopt, false, "OSOR at the end of each run"},
      {"net.na.channel", TimeSpan{20, 20}, false, "Na net flux, Channel at t = 20"},
      {"na@5", TimeSpan{10, 10}, false, "sodium in record 5 (t = 10)"},
      {"na@300", TimeSpan{300, 300}, true, "sodium at t = 300"},
      {"t_low_na", std::nullopt, false, "time of low sodium"},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputLabel(Result(c.name, c.time, c.protocol)), c.label) << c.name;
}

TEST(IndicesReport, CarriesTheTimeOfEachOutput) {
  Study study;
  study.size = 16;
  study.factors = {{"beta", 0.02, 0.06, false}, {"pna", 0.002, 0.006, false}};
  const std::vector<OutputResult> results = {Result("na", TimeSpan{20, 20}), Result("t_low_na", std::nullopt)};
  const std::string csv = IndicesCsv(study, results);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "output,parameter,S1,S1_low,S1_high,ST,ST_low,ST_high,groups,dropped,time_first,time_last");
  EXPECT_NE(csv.find("\r\nsodium,beta,,,,,,,16,16,20,20\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\r\nlow_sodium_time,pna,,,,,,,16,16,,\r\n"), std::string::npos) << csv;

  // The table says once that such a state is no steady state, and only
  // where an output is taken from it.
  const std::string table = IndicesTable(study, results, 100);
  EXPECT_NE(table.find("\nsodium (na at t = 20): 0 of 16 samples used"), std::string::npos) << table;
  EXPECT_NE(table.find("need not be a steady state"), std::string::npos) << table;
  EXPECT_EQ(IndicesTable(study, {results[1]}, 100).find("steady"), std::string::npos);
}

}  // namespace
}  // namespace cell::sens
