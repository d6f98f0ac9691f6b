/*
 * Turns the outputs of a Saltelli design into first-order and total indices with their intervals.
 * AnalyzeSobol gathers the whole groups into Columns, and EstimateIndices works on that one table
 * twice over: first on all rows for the point estimate, then on a list of drawn rows for each
 * bootstrap replicate. Variance, mean and indices of a replicate all come from its own rows.
 */
#include "sens/sobol_indices.h"

#include <cstddef>

namespace cell::sens {

namespace {

// The kept groups' outputs, column by column.
struct Columns {
  std::vector<double> a, b;
  std::vector<std::vector<double>> ab;  // ab[i][j]
};

// Sums over the groups picked by `pick` (the identity when empty): the
// indices of one sample, or nothing when it does not vary.
struct Estimate {
  double variance = 0.0;
  std::vector<double> s1, st;
};

Estimate EstimateIndices(const Columns& c, const std::vector<std::uint32_t>& pick) {
  const std::size_t n = pick.empty() ? c.a.size() : pick.size();
  // Maps a position in the sample to a kept group: with pick {2, 0, 2}, row 2 is read twice and
  // row 1 not at all.
  const auto at = [&](std::size_t j) { return pick.empty() ? j : static_cast<std::size_t>(pick[j]); };
  double sum = 0.0;
  for (std::size_t j = 0; j < n; ++j) sum += c.a[at(j)] + c.b[at(j)];
  const double mean = sum / static_cast<double>(2 * n);
  double squares = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double da = c.a[at(j)] - mean;
    const double db = c.b[at(j)] - mean;
    squares += da * da + db * db;
  }
  Estimate e;
  e.variance = squares / static_cast<double>(2 * n);
  // Written as a negation so that a NaN variance also returns here, with s1 and st left empty.
  if (!(e.variance > 0.0)) return e;
  for (const auto& abi : c.ab) {
    double first = 0.0, total = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t g = at(j);
      first += (c.b[g] - mean) * (abi[g] - c.a[g]);
      const double d = c.a[g] - abi[g];
      total += d * d;
    }
    e.s1.push_back(first / static_cast<double>(n) / e.variance);
    e.st.push_back(total / static_cast<double>(2 * n) / e.variance);
  }
  return e;
}

}  // namespace

SobolResult AnalyzeSobol(const SaltelliDesign& design, const std::vector<std::optional<double>>& values,
                         const BootstrapSettings& settings) {
  const std::size_t k = design.factors;
  const std::uint64_t size = GroupSize(design);
  SobolResult result;
  result.groups = design.samples;

  Columns c;
  c.ab.resize(k);
  for (std::uint64_t g = 0; g < design.samples; ++g) {
    if (!WholeGroup(values, g, size)) {
      ++result.dropped;
      continue;
    }
    // With k = 3 a group spans 5 runs, so group 2 has A at 10, B at 11 and its AB runs at 12 to
    // 14.
    c.a.push_back(*values[g * size + kRoleA]);
    c.b.push_back(*values[g * size + kRoleB]);
    for (std::size_t i = 0; i < k; ++i) c.ab[i].push_back(*values[g * size + kRoleAB + i]);
  }
  const std::size_t n = c.a.size();
  if (n < 2) return result;
  const Estimate point = EstimateIndices(c, {});
  result.variance = point.variance;
  if (!(point.variance > 0.0)) return result;

  const std::vector<Estimate> replicates = BootstrapReplicates<Estimate>(
      settings, n, [&](const std::vector<std::uint32_t>& pick) { return EstimateIndices(c, pick); });

  for (std::size_t i = 0; i < k; ++i) {
    std::vector<double> s1, st;
    for (const Estimate& r : replicates) {
      // A replicate that did not vary has empty vectors, so indexing them by factor would read
      // past the end.
      if (r.s1.empty()) continue;
      s1.push_back(r.s1[i]);
      st.push_back(r.st[i]);
    }
    // Both intervals start with zero width at the point estimate and stay so when no replicate
    // varied.
    SobolIndex index{point.s1[i], {point.s1[i], point.s1[i]}, point.st[i], {point.st[i], point.st[i]}};
    if (!s1.empty()) {
      index.s1Interval = PercentileInterval(s1);
      index.stInterval = PercentileInterval(st);
    }
    result.indices.push_back(index);
  }
  return result;
}

}  // namespace cell::sens
