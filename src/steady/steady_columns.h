// The column names of cellsteady's files, defined once for the writers,
// the sweep's columns and the pictures that read them. Header only: the
// readers need no solver.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "run/simulate.h"

namespace cell::steady {

// The record's columns that a steady state has: potential_mv .. anion_charge.
inline constexpr std::size_t kFirstSteadyRecordValue = 1;
inline constexpr std::size_t kSteadyValueCount = 7;

// The state's values under the record's column names with "steady_" in
// front: steady_potential_mv, steady_sodium, steady_potassium,
// steady_lithium, steady_chloride, steady_volume_per_anion_x1000,
// steady_anion_charge.
inline std::array<std::string, kSteadyValueCount> SteadyValueNames() {
  std::array<std::string, kSteadyValueCount> names;
  for (std::size_t i = 0; i < kSteadyValueCount; ++i) {
    names[i] = "steady_" + std::string(kRecordValueNames[kFirstSteadyRecordValue + i]);
  }
  return names;
}

// branch.csv: the parameter's column (named for it) first, the steady
// values, eigenvalue_N_re and _im, then these.
inline constexpr std::string_view kBranchStableColumn = "stable";           // 1 or 0
inline constexpr std::string_view kBranchEulerColumn = "euler_step_stable";  // 1 or 0
inline constexpr std::string_view kBranchPointColumn = "point";  // start, regular, fold, hopf, stability-change, end

}  // namespace cell::steady
