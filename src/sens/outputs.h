// The outputs of a run a sensitivity study can look at, by name:
//   U na k l cl V/A        the final state as the table shows it (U in mV,
//                          V/A the volume per unit of anion times 1000)
//   OSOR                   the closing report's ratio (none where it is n/a)
//   t_low_na               the time of the low-sodium event (none without one)
//   NAME@R                 NAME (U na k l cl V/A prna prk prl prcl) in
//                          record R, 0 <= R <= 10 (none when the run ended
//                          before record R)
//   net|influx|efflux.ION.PATHWAY
//                          a cell of the closing report's flux tables: ION
//                          na k l cl, PATHWAY pumpn pumpl channel nc lc ln kc
//                          nkcc lkcc (for example net.na.channel)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cell::sens {

// Quantities of the state, in the order of a record of the time course.
enum class StateQuantity { kU, kNa, kK, kL, kCl, kVA, kPrna, kPrk, kPrl, kPrcl };

struct OutputSpec {
  enum class Kind { kFinal, kRecord, kOsor, kLowSodiumTime, kFlux };
  std::string name;  // as given
  Kind kind = Kind::kFinal;
  StateQuantity quantity = StateQuantity::kNa;  // kFinal, kRecord
  int record = 0;                               // kRecord
  std::size_t table = 0, ion = 0, pathway = 0;  // kFlux: Net_flux/Influx/Efflux, Na K Li Cl, report column order
};

// The outputs studied when none are named.
extern const std::vector<std::string_view> kDefaultOutputs;

// The output of that name, or nullopt.
std::optional<OutputSpec> ParseOutput(std::string_view name);

// A short description for the picture and the table ("final na",
// "na in record 5", "Na net flux, Channel" with the report's column names).
std::string OutputTitle(const OutputSpec& output);

}  // namespace cell::sens
