// The 24 parameters of a parameter file: one table, in file order, read by
// the set-up, the sweeps, the analysis tools and the pictures.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "model/model_state.h"

namespace cell {

// What a parameter stands for, for tools that treat groups alike (for
// example every transport constant scaled by one factor).
enum class ParameterGroup {
  kMedium,         // external concentrations
  kInitialState,   // kv and the initial internal concentrations
  kTransport,      // pump, channel, cotransport and exchange constants
  kStoichiometry,  // gamma
  kSteps,          // hp
};

struct ParameterInfo {
  std::string_view name;  // as in the README and on command lines
  Real ModelState::*field;  // nullptr for hp, the only integer (ModelState::hp)
  ParameterGroup group;
  std::string_view meaning;
  std::string_view unit;  // "" when dimensionless
  bool isInteger() const { return field == nullptr; }
};

inline constexpr std::size_t kParameterCount = 24;
inline constexpr std::size_t kHpIndex = 23;  // hp, last in the file

// clang-format off
inline constexpr std::array<ParameterInfo, kParameterCount> kParameters = {{
    {"na0",    &ModelState::na0,    ParameterGroup::kMedium,        "external sodium", "mmol/l"},
    {"k0",     &ModelState::k0,     ParameterGroup::kMedium,        "external potassium", "mmol/l"},
    {"cl0",    &ModelState::cl0,    ParameterGroup::kMedium,        "external chloride", "mmol/l"},
    {"l0",     &ModelState::l0,     ParameterGroup::kMedium,        "external lithium", "mmol/l"},
    {"B0",     &ModelState::B0,     ParameterGroup::kMedium,        "external impermeant osmolyte", "mmol/l"},
    {"kv",     &ModelState::kv,     ParameterGroup::kInitialState,  "factor applied to the initial internal concentrations", ""},
    {"naInit", &ModelState::naInit, ParameterGroup::kInitialState,  "internal sodium at t = 0", "mmol/l"},
    {"kInit",  &ModelState::kInit,  ParameterGroup::kInitialState,  "internal potassium at t = 0", "mmol/l"},
    {"lInit",  &ModelState::lInit,  ParameterGroup::kInitialState,  "internal lithium at t = 0", "mmol/l"},
    {"clInit", &ModelState::clInit, ParameterGroup::kInitialState,  "internal chloride at t = 0", "mmol/l"},
    {"alpha",  &ModelState::alpha,  ParameterGroup::kTransport,     "lithium pump constant", "1/time"},
    {"beta",   &ModelState::beta,   ParameterGroup::kTransport,     "sodium pump constant", "1/time"},
    {"gamma",  &ModelState::gamma,  ParameterGroup::kStoichiometry, "pump stoichiometry (1/gamma K in per ion out)", ""},
    {"pna",    &ModelState::pna,    ParameterGroup::kTransport,     "sodium channel permeability", "1/time"},
    {"pk",     &ModelState::pk,     ParameterGroup::kTransport,     "potassium channel permeability", "1/time"},
    {"pl",     &ModelState::pl,     ParameterGroup::kTransport,     "lithium channel permeability", "1/time"},
    {"pcl",    &ModelState::pcl,    ParameterGroup::kTransport,     "chloride channel permeability", "1/time"},
    {"inc",    &ModelState::inc,    ParameterGroup::kTransport,     "Na-Cl cotransport constant", "l/(mmol*time)"},
    {"ikc",    &ModelState::ikc,    ParameterGroup::kTransport,     "K-Cl cotransport constant", "l/(mmol*time)"},
    {"ilc",    &ModelState::ilc,    ParameterGroup::kTransport,     "Li-Cl cotransport constant", "l/(mmol*time)"},
    {"inkcc",  &ModelState::inkcc,  ParameterGroup::kTransport,     "Na-K-2Cl cotransport constant", "l^3/(mmol^3*time)"},
    {"ilkcc",  &ModelState::ilkcc,  ParameterGroup::kTransport,     "Li-K-2Cl cotransport constant", "l^3/(mmol^3*time)"},
    {"kp",     &ModelState::kp,     ParameterGroup::kTransport,     "Na-Li exchange constant", "l/(mmol*time)"},
    {"hp",     nullptr,             ParameterGroup::kSteps,         "Euler steps between two records", ""},
}};
// clang-format on

// The file position (0..23) of a parameter name (exact spelling), or nullopt.
constexpr std::optional<std::size_t> ParameterIndex(std::string_view name) {
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    if (kParameters[i].name == name) return i;
  }
  return std::nullopt;
}

// The 24 values as read, in file order; hp as a double.
inline std::array<double, kParameterCount> ParameterValues(const ModelState& s) {
  std::array<double, kParameterCount> values{};
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    values[i] = kParameters[i].isInteger() ? static_cast<double>(s.hp) : (s.*kParameters[i].field).v;
  }
  return values;
}

}  // namespace cell
