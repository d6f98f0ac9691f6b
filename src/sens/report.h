// What a study found, as text: the table for standard output and
// indices.csv.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sens/outputs.h"
#include "sens/stored_outputs.h"
#include "sens/study.h"

namespace cell::sens {

struct OutputResult {
  OutputSpec output;
  Indices indices;
  std::optional<TimeSpan> time;  // when the state it is taken from was reached (ReadStudyOutputs)
};

// The output in words with the time of its state: "na at t = 20" (at
// t = 10 to 30 where the runs end at different times), "na in record 5
// (t = 10)", "Na net flux, Channel at t = 20"; without a time, "at the end
// of each run".
std::string OutputLabel(const OutputResult& result);

// More dropped groups than this share of all gets a warning.
inline constexpr double kDropWarningShare = 0.05;

// The factors in the order the table and the picture show them: by ST (Sobol)
// or mu* (Morris), largest first, ties in factor order; factor order when no
// index is defined.
std::vector<std::size_t> RankOrder(const Indices& indices);

// indices.csv (RFC 4180, CR LF, a header row): one row per output and
// factor, outputs in the order given and factors in rank order. Sobol:
//   output,parameter,S1,S1_low,S1_high,ST,ST_low,ST_high,groups,dropped,time_first,time_last
// Morris:
//   output,parameter,mu_star,mu_star_low,mu_star_high,sigma,sigma_low,sigma_high,mu,groups,dropped,
//   time_first,time_last
// time_first and time_last are the output's TimeSpan, the model time of the
// state it is taken from (equal where every run reached it at one time;
// empty where it has none), on the step grid of 0.1 ("20"). Other numbers
// in the shortest form that reads back exactly; the index fields are empty
// where no index is defined.
std::string IndicesCsv(const Study& study, const std::vector<OutputResult>& results);

// The table for standard output: a heading with the method, the runs and
// the intervals, then per output the kept and dropped groups and one line
// per factor in rank order.
std::string IndicesTable(const Study& study, const std::vector<OutputResult>& results, unsigned replicates);

// One line for each output that dropped more than kDropWarningShare of its
// groups, or has no indices at all.
std::vector<std::string> DropWarnings(const Study& study, const std::vector<OutputResult>& results);

}  // namespace cell::sens
