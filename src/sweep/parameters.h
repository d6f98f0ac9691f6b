// The 24 parameters of a parameter file, by name, and a set of their values.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_state.h"

namespace cell::sweep {

inline constexpr std::size_t kParameterCount = 24;
inline constexpr std::size_t kHpIndex = 23;  // the only integer, last in the file

// The names in file order: na0 k0 cl0 l0 B0 kv naInit kInit lInit clInit
// alpha beta gamma pna pk pl pcl inc ikc ilc inkcc ilkcc kp hp.
extern const std::array<std::string_view, kParameterCount> kParameterNames;

// The file position (0..23) of a parameter name (exact spelling), or nullopt.
std::optional<std::size_t> ParameterIndex(std::string_view name);

// The title and the 24 values of a parameter file in file order; hp is held
// as a double with an integer value in -32768..32767.
struct ParameterSet {
  std::string title;
  std::array<double, kParameterCount> values{};
};

// The parameters of a record as ReadParameterFile left them.
ParameterSet ParametersOf(const ModelState& s);

}  // namespace cell::sweep
