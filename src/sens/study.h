// A sensitivity study: the factors and their ranges, the method and its
// size, the runs it needs and the indices computed from their outputs.
// Test functions with known indices and the cell go through the same
// functions here: FactorValues for what to run, Analyze for the indices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "sens/bootstrap.h"
#include "sens/factor_range.h"
#include "sens/morris.h"
#include "sens/saltelli_design.h"
#include "sens/sobol_indices.h"

namespace cell::sens {

enum class Method { kSobol, kMorris };

struct Study {
  Method method = Method::kSobol;
  std::uint64_t size = 0;          // N for Sobol, R for Morris
  unsigned levels = 4;             // Morris grid levels
  std::uint64_t seed = 0;          // Morris trajectories and every bootstrap
  std::vector<FactorRange> factors;
};

// The smallest N and R accepted: fewer samples give no usable interval.
inline constexpr std::uint64_t kMinSobolSamples = 16;
inline constexpr std::uint64_t kMinMorrisTrajectories = 4;

SaltelliDesign SaltelliOf(const Study& study);
MorrisDesign MorrisOf(const Study& study);

// N (k + 2) for Sobol, R (k + 1) for Morris.
std::uint64_t RunCount(const Study& study);

// The factor values of each run. One object per thread.
class StudyPoints {
 public:
  explicit StudyPoints(const Study& study);
  // The value of every factor (in factor order) in run `run` (< RunCount).
  std::vector<double> FactorValues(std::uint64_t run);

 private:
  const Study& study_;
  std::variant<SaltelliPoints, MorrisPoints> points_;
};

using Indices = std::variant<SobolResult, MorrisResult>;

// The indices of one output from its value in each run (in run order,
// nullopt where a run has none); the bootstrap uses the study's seed.
// Throws AnalysisStopped once *stop is set (BootstrapReplicates).
Indices Analyze(const Study& study, const std::vector<std::optional<double>>& values, unsigned threads,
                unsigned replicates = 1000, const std::atomic<bool>* stop = nullptr);

// Groups (Sobol samples or Morris trajectories) of the design, and how many
// of them the result left out.
std::uint64_t GroupCount(const Indices& indices);
std::uint64_t DroppedCount(const Indices& indices);
// True when the result holds an index for each factor.
bool Defined(const Indices& indices);

}  // namespace cell::sens
