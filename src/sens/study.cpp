/*
 * Keeps the choice between Sobol and Morris in one place. A Study is converted to the design of
 * its method, which gives the run count, the points and the analysis; from there on the variants
 * carry the choice, and callers handle both kinds of result through the same functions.
 */
#include "sens/study.h"

namespace cell::sens {

SaltelliDesign SaltelliOf(const Study& study) { return {study.factors.size(), study.size}; }

MorrisDesign MorrisOf(const Study& study) { return {study.factors.size(), study.size, study.levels, study.seed}; }

std::uint64_t RunCount(const Study& study) {
  return study.method == Method::kSobol ? RunCount(SaltelliOf(study)) : RunCount(MorrisOf(study));
}

namespace {

std::variant<SaltelliPoints, MorrisPoints> PointsOf(const Study& study) {
  if (study.method == Method::kSobol) return SaltelliPoints(SaltelliOf(study));
  return MorrisPoints(MorrisOf(study));
}

}  // namespace

// study_ is a reference and FactorValues reads the ranges through it, so the Study must outlive
// this object.
StudyPoints::StudyPoints(const Study& study) : study_(study), points_(PointsOf(study)) {}

std::vector<double> StudyPoints::FactorValues(std::uint64_t run) {
  // The explicit return type passes the generator's vector on by reference; a plain lambda would
  // copy it for each run.
  const std::vector<double>& unit = std::visit([run](auto& p) -> const std::vector<double>& { return p.UnitPoint(run); }, points_);
  std::vector<double> values(unit.size());
  for (std::size_t i = 0; i < unit.size(); ++i) values[i] = FactorValue(study_.factors[i], unit[i]);
  return values;
}

Indices Analyze(const Study& study, const std::vector<std::optional<double>>& values, unsigned threads,
                unsigned replicates, const std::atomic<bool>* stop) {
  const BootstrapSettings settings{study.seed, replicates, threads, stop};
  if (study.method == Method::kSobol) return AnalyzeSobol(SaltelliOf(study), values, settings);
  return AnalyzeMorris(MorrisOf(study), values, settings);
}

std::uint64_t GroupCount(const Indices& indices) {
  return std::visit(
      [](const auto& r) -> std::uint64_t {
        // The two result types name their count differently, so the branch has to be dropped at
        // compile time for the visitor to compile for both.
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, SobolResult>) return r.groups;
        else return r.trajectories;
      },
      indices);
}

std::uint64_t DroppedCount(const Indices& indices) {
  return std::visit([](const auto& r) { return r.dropped; }, indices);
}

bool Defined(const Indices& indices) {
  return std::visit([](const auto& r) { return !r.indices.empty(); }, indices);
}

}  // namespace cell::sens
