/*
 * Writes the results of a study as CSV, as a table for reading and as warnings about dropped
 * groups. The CSV and the table both list factors in the order of RankOrder, and all three take
 * their counts from GroupCount and DroppedCount, whichever method gave the indices. An output
 * without indices is still reported: with blank fields in the CSV, with a reason in the table and
 * with a warning.
 */
#include "sens/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "base/csv.h"
#include "base/shortest_text.h"
#include "protocol/protocol.h"
#include "run/simulate.h"

namespace cell::sens {

namespace {

// A number rounded to `decimals`; one that rounds to zero is written
// without a sign.
std::string Fixed(double v, int decimals = 4) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  const std::string text = buffer;
  // "-0.0000" holds nothing but the sign, zeros and the point, so it loses the sign; "-0.0001"
  // keeps it.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos) return text.substr(1);
  return text;
}

// A number for the table: 4 decimals for indices, 4 significant digits for
// Morris effects, which carry the output's unit.
std::string Significant(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4g", v);
  return buffer;
}

// Fills with spaces on the left, or on the right when `left` is set. Text that is already too wide
// is returned whole, so a long value pushes its row out of line but loses no digits.
std::string Pad(std::string text, std::size_t width, bool left = false) {
  if (text.size() >= width) return text;
  return left ? text + std::string(width - text.size(), ' ') : std::string(width - text.size(), ' ') + text;
}

std::string GroupWord(const Study& study) { return study.method == Method::kSobol ? "samples" : "trajectories"; }

// A model time as the step grid's (a sum of steps of 0.1 is written as the
// step it reaches: "20", not "20.000000000000014").
std::string GridTime(double t) { return protocol::TimeOfStep(std::lround(t / kStepLength)); }

// "t = 20", or "t = 10 to 30".
std::string TimeText(const TimeSpan& span) {
  // The ends are compared as grid text, so two times that round to the same step are shown as one.
  const std::string first = GridTime(span.first), last = GridTime(span.last);
  return "t = " + first + (last == first ? "" : " to " + last);
}

// True for the outputs taken from the state at the end of a run.
bool AtRunEnd(const OutputSpec& output) {
  return output.kind == OutputSpec::Kind::kFinal || output.kind == OutputSpec::Kind::kOsor ||
         output.kind == OutputSpec::Kind::kFlux;
}

}  // namespace

// Outputs at the end of a run get their time, or a general phrase when none is known. A record
// gets its time in brackets, since its number alone does not tell it. A protocol time is already
// in the title, and the remaining kinds pass unchanged.
std::string OutputLabel(const OutputResult& result) {
  const std::string title = OutputTitle(result.output);
  if (AtRunEnd(result.output)) return title + " at " + (result.time ? TimeText(*result.time) : "the end of each run");
  if (result.output.kind == OutputSpec::Kind::kRecord && !result.output.atTime && result.time) {
    return title + " (" + TimeText(*result.time) + ")";
  }
  return title;
}

// Largest first, by ST for Sobol and by mu* for Morris. Keys 0.2, 0.7, 0.2 give the order 1, 0, 2:
// the stable sort leaves ties in factor order. Without indices the order is empty, which
// IndicesCsv tests for.
std::vector<std::size_t> RankOrder(const Indices& indices) {
  std::vector<double> key;
  if (const auto* sobol = std::get_if<SobolResult>(&indices)) {
    for (const SobolIndex& x : sobol->indices) key.push_back(x.st);
  } else {
    for (const MorrisIndex& x : std::get<MorrisResult>(indices).indices) key.push_back(x.muStar);
  }
  std::vector<std::size_t> order(key.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] > key[b]; });
  return order;
}

std::string IndicesCsv(const Study& study, const std::vector<OutputResult>& results) {
  // The header follows the study's method while the fields follow the type held in each result, so
  // the two must agree or the columns shift.
  const bool sobol = study.method == Method::kSobol;
  std::string csv = sobol ? "output,parameter,S1,S1_low,S1_high,ST,ST_low,ST_high,groups,dropped,time_first,"
                            "time_last\r\n"
                          : "output,parameter,mu_star,mu_star_low,mu_star_high,sigma,sigma_low,sigma_high,mu,groups,"
                            "dropped,time_first,time_last\r\n";
  for (const OutputResult& r : results) {
    std::vector<std::size_t> order = RankOrder(r.indices);
    // Without indices there is no ranking, so the factors are listed in study order and each still
    // gets its row.
    if (order.empty()) {
      order.resize(study.factors.size());
      std::iota(order.begin(), order.end(), 0);
    }
    // These closing fields are the same for each factor of the output. Without a time the single
    // comma separates two empty fields, which keeps the number of columns.
    const std::string counts = std::to_string(GroupCount(r.indices)) + "," + std::to_string(DroppedCount(r.indices)) +
                               "," + (r.time ? GridTime(r.time->first) + "," + GridTime(r.time->last) : ",");
    for (const std::size_t i : order) {
      csv += CsvField(r.output.name) + "," + CsvField(study.factors[i].name) + ",";
      if (const auto* s = std::get_if<SobolResult>(&r.indices)) {
        if (s->indices.empty()) {
          // One comma for each of the six Sobol values, so that the counts stay in their columns.
          csv += ",,,,,,";
        } else {
          const SobolIndex& x = s->indices[i];
          for (const double v : {x.s1, x.s1Interval.low, x.s1Interval.high, x.st, x.stInterval.low, x.stInterval.high}) {
            csv += ShortestText(v) + ",";
          }
        }
      } else {
        const MorrisResult& m = std::get<MorrisResult>(r.indices);
        if (m.indices.empty()) {
          // Seven here, because a Morris row also carries mu.
          csv += ",,,,,,,";
        } else {
          const MorrisIndex& x = m.indices[i];
          // The order has to match the header above, where mu comes after the interval of sigma.
          for (const double v : {x.muStar, x.muStarInterval.low, x.muStarInterval.high, x.sigma, x.sigmaInterval.low,
                                 x.sigmaInterval.high, x.mu}) {
            csv += ShortestText(v) + ",";
          }
        }
      }
      csv += counts + "\r\n";
    }
  }
  return csv;
}

std::string IndicesTable(const Study& study, const std::vector<OutputResult>& results, unsigned replicates) {
  const bool sobol = study.method == Method::kSobol;
  std::string text;
  const std::string runs = std::to_string(RunCount(study)) + " runs";
  if (sobol) {
    text += "Sobol indices of " + std::to_string(study.factors.size()) + " parameters, N = " +
            std::to_string(study.size) + " (" + runs + "); S1 by Saltelli 2010, ST by Jansen 1999\n";
  } else {
    text += "Morris screening of " + std::to_string(study.factors.size()) + " parameters, R = " +
            std::to_string(study.size) + " trajectories on " + std::to_string(study.levels) + " levels (" + runs +
            "); mu* and sigma of the elementary effects per unit of the range\n";
  }
  text += "95% bootstrap intervals from " + std::to_string(replicates) + " resamples, seed " +
          std::to_string(study.seed) + "\n";
  // Said once for the whole table, and only if at least one output is taken from the end of a run.
  if (std::any_of(results.begin(), results.end(), [](const OutputResult& r) { return AtRunEnd(r.output); })) {
    text += "The state, OSOR and fluxes are those at the end of each run (t = hp x 10 x 0.1 unless it became\n"
            "steady sooner), which need not be a steady state; cellsteady finds the steady state\n";
  }
  // 9 is the length of the heading "parameter", the least the column can be.
  std::size_t nameWidth = 9;
  for (const FactorRange& f : study.factors) nameWidth = std::max(nameWidth, f.name.size());
  for (const OutputResult& r : results) {
    // Both counts are unsigned, so the subtractions below rely on dropped not exceeding groups.
    const std::uint64_t groups = GroupCount(r.indices), dropped = DroppedCount(r.indices);
    const std::string title = OutputLabel(r);
    text += "\n" + r.output.name + (title == r.output.name ? "" : " (" + title + ")") + ": " +
            std::to_string(groups - dropped) + " of " +
            std::to_string(groups) + " " + GroupWord(study) + " used, " + std::to_string(dropped) + " dropped";
    // The reason is worked out from the counts: with fewer than two groups left there is too
    // little to estimate from, and otherwise the missing indices are put down to an output that
    // does not vary. No heading or rows follow.
    if (!Defined(r.indices)) {
      text += "; no indices: " +
              std::string(groups - dropped < 2 ? "fewer than two " + GroupWord(study) + " with a value in every run"
                                               : "the output does not vary") +
              "\n";
      continue;
    }
    text += "\n";
    if (sobol) {
      text += "  " + Pad("parameter", nameWidth, true) + "      S1  95% interval          ST  95% interval\n";
    } else {
      text += "  " + Pad("parameter", nameWidth, true) +
              "        mu*  95% interval              sigma  95% interval                mu\n";
    }
    // The order holds positions in the study's factors, and the indices are stored in factor
    // order, so the same i serves for both.
    for (const std::size_t i : RankOrder(r.indices)) {
      text += "  " + Pad(study.factors[i].name, nameWidth, true);
      if (const auto* s = std::get_if<SobolResult>(&r.indices)) {
        const SobolIndex& x = s->indices[i];
        // Seven places fit a signed value below 10 with four decimals, such as -0.1234.
        text += "  " + Pad(Fixed(x.s1), 7) + "  [" + Pad(Fixed(x.s1Interval.low), 7) + ", " +
                Pad(Fixed(x.s1Interval.high), 7) + "]  " + Pad(Fixed(x.st), 7) + "  [" +
                Pad(Fixed(x.stInterval.low), 7) + ", " + Pad(Fixed(x.stInterval.high), 7) + "]\n";
      } else {
        const MorrisIndex& x = std::get<MorrisResult>(r.indices).indices[i];
        // Nine places fit four significant digits with an exponent, such as 1.234e-05.
        text += "  " + Pad(Significant(x.muStar), 9) + "  [" + Pad(Significant(x.muStarInterval.low), 9) + ", " +
                Pad(Significant(x.muStarInterval.high), 9) + "]  " + Pad(Significant(x.sigma), 9) + "  [" +
                Pad(Significant(x.sigmaInterval.low), 9) + ", " + Pad(Significant(x.sigmaInterval.high), 9) + "]  " +
                Pad(Significant(x.mu), 9) + "\n";
      }
    }
  }
  return text;
}

// Gives at most one warning per output. Missing indices are reported whatever the number dropped,
// so an output that does not vary can be listed with 0 dropped.
std::vector<std::string> DropWarnings(const Study& study, const std::vector<OutputResult>& results) {
  std::vector<std::string> warnings;
  for (const OutputResult& r : results) {
    const std::uint64_t groups = GroupCount(r.indices), dropped = DroppedCount(r.indices);
    if (!Defined(r.indices)) {
      warnings.push_back(r.output.name + ": no indices (" + std::to_string(dropped) + " of " + std::to_string(groups) +
                         " " + GroupWord(study) + " dropped)");
    } else if (static_cast<double>(dropped) > kDropWarningShare * static_cast<double>(groups)) {
      // The share must be exceeded, not just reached. With 3 of 40 groups dropped the text says
      // 7.5%.
      warnings.push_back(r.output.name + ": " + std::to_string(dropped) + " of " + std::to_string(groups) + " " +
                         GroupWord(study) + " dropped (" + Fixed(100.0 * static_cast<double>(dropped) / groups, 1) +
                         "%), because a run faulted, hit the range limit or has no value for it; the indices "
                         "describe the rest only");
    }
  }
  return warnings;
}

}  // namespace cell::sens
