/*
 * Matches a name against the steady-state outputs and fills the spec only when one fits.
 */
#include <string>

#include "sens/outputs.h"
#include "steady/steady_columns.h"
#include "sweep/steady_point.h"

namespace cell::sens {

static_assert(kSteadyRelaxationValue == steady::kSteadyValueCount);

bool ReadSteadyOutput(std::string_view name, OutputSpec& spec) {
  const auto names = steady::SteadyValueNames();
  // Runs one step past the names: position names.size() is the relaxation time, which has no entry
  // among them.
  for (std::size_t i = 0; i <= names.size(); ++i) {
    const std::string_view candidate = i < names.size() ? std::string_view(names[i]) : sweep::kSteadyRelaxationColumn;
    if (name != candidate) continue;
    spec.name = std::string(candidate);
    spec.kind = OutputSpec::Kind::kSteady;
    spec.steadyValue = i;
    return true;
  }
  return false;
}

}  // namespace cell::sens
