// Test functions whose sensitivity indices are known in closed form, run
// through a study the way the cell's runs are.
#pragma once

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

#include "sens/study.h"

namespace cell::sens::testing {

// Ishigami: sin x1 + a sin^2 x2 + b x3^4 sin x1 on [-pi, pi]^3.
inline double Ishigami(const std::vector<double>& x, double a = 7.0, double b = 0.1) {
  const double s2 = std::sin(x[1]);
  return std::sin(x[0]) + a * s2 * s2 + b * std::pow(x[2], 4) * std::sin(x[0]);
}

inline std::vector<FactorRange> IshigamiRanges() {
  const double pi = std::numbers::pi;
  return {{"x1", -pi, pi, false}, {"x2", -pi, pi, false}, {"x3", -pi, pi, false}};
}

// Sobol's G function: prod (|4 x_i - 2| + a_i) / (1 + a_i) on [0, 1]^k.
inline double SobolG(const std::vector<double>& x, const std::vector<double>& a) {
  double f = 1.0;
  for (std::size_t i = 0; i < x.size(); ++i) f *= (std::fabs(4.0 * x[i] - 2.0) + a[i]) / (1.0 + a[i]);
  return f;
}

// Its indices: V_i = 1 / (3 (1 + a_i)^2), V = prod (1 + V_i) - 1,
// S1_i = V_i / V, ST_i = V_i prod_{j != i} (1 + V_j) / V.
struct KnownIndices {
  std::vector<double> s1, st;
};

inline KnownIndices SobolGIndices(const std::vector<double>& a) {
  std::vector<double> partial;
  double product = 1.0;
  for (const double ai : a) {
    partial.push_back(1.0 / (3.0 * (1.0 + ai) * (1.0 + ai)));
    product *= 1.0 + partial.back();
  }
  const double v = product - 1.0;
  KnownIndices known;
  for (const double vi : partial) {
    known.s1.push_back(vi / v);
    known.st.push_back(vi * product / (1.0 + vi) / v);
  }
  return known;
}

inline std::vector<FactorRange> UnitRanges(std::size_t k) {
  std::vector<FactorRange> ranges;
  for (std::size_t i = 0; i < k; ++i) ranges.push_back({"x" + std::to_string(i + 1), 0.0, 1.0, false});
  return ranges;
}

// f at the factor values of every run of the study, in run order.
inline std::vector<std::optional<double>> RunAll(const Study& study,
                                                 const std::function<double(const std::vector<double>&)>& f) {
  StudyPoints points(study);
  std::vector<std::optional<double>> values;
  for (std::uint64_t run = 0; run < RunCount(study); ++run) values.push_back(f(points.FactorValues(run)));
  return values;
}

}  // namespace cell::sens::testing
