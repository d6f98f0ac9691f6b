// First-order and total Sobol indices from the runs of a Saltelli design,
// with 95% bootstrap intervals.
//
// For the kept groups j = 1..n with outputs f(A)_j, f(B)_j and f(AB_i)_j,
// and V the variance (divisor 2n) of the 2n values f(A)_j, f(B)_j:
//   S1_i = (1/n) sum_j (f(B)_j - m) (f(AB_i)_j - f(A)_j) / V   (Saltelli 2010)
//   ST_i = (1/(2n)) sum_j (f(A)_j - f(AB_i)_j)^2 / V            (Jansen 1999)
// where m is the mean of those 2n values. Centring f(B) on m leaves the
// expectation of the S1 sum as it is (f(AB_i) - f(A) has mean 0) and takes
// out of its variance a term that grows with the square of the output's
// mean: without it an output such as a potassium content of about 160 with
// a spread of a few units gets S1 intervals wider than the index's range.
// A group is kept only when every one of its k + 2 runs has a value; a
// group with a missing value is dropped whole, never filled in.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sens/bootstrap.h"
#include "sens/random_draws.h"
#include "sens/saltelli_design.h"

namespace cell::sens {

struct SobolIndex {
  double s1 = 0.0;
  Interval s1Interval;
  double st = 0.0;
  Interval stInterval;
};

struct SobolResult {
  std::uint64_t groups = 0;   // N, the groups of the design
  std::uint64_t dropped = 0;  // groups left out for a run without a value
  double variance = 0.0;      // V of the kept groups
  // One per factor, in factor order; empty when fewer than two groups are
  // kept or the output does not vary over them (V = 0): then no index is
  // defined.
  std::vector<SobolIndex> indices;
};

// `values` holds the output of each run of the design in run order (nullopt
// where a run has none). A bootstrap replicate draws n of the kept groups
// with replacement; replicates whose resample does not vary are left out of
// the intervals.
SobolResult AnalyzeSobol(const SaltelliDesign& design, const std::vector<std::optional<double>>& values,
                         const BootstrapSettings& settings);

}  // namespace cell::sens
