// The outputs of a run a sensitivity study can look at, by the names of the
// sweep database's columns (base/quantity_names.h), the short names of
// resp.txt's table accepted as aliases:
//   potential_mv sodium potassium lithium chloride volume_per_anion_x1000
//                          the state at the last record (U in mV, the volume
//                          per unit of anion times 1000; aliases U na k l cl V/A)
//   osor                   the closing report's ratio (none where it is n/a)
//   low_sodium_time        the time of the low-sodium event (none without one)
//   NAME@R                 NAME (also rate_sodium ... rate_chloride, aliases
//                          prna prk prl prcl) in record R, 0 <= R <= 10 (none
//                          when the run ended before record R)
//   TABLE_ION_PATHWAY      a cell of the closing report's flux tables, as the
//                          database's fluxes table names it (net_sodium_channel;
//                          alias net.na.channel)
//   steady_potential_mv steady_sodium ... steady_anion_charge
//   steady_slowest_relaxation_time
//                          the run's steady state (as cellsteady finds it; the
//                          resting state, not the state at the end of a run),
//                          as the database's steady_states table names it (none
//                          where no steady state was found, and the relaxation
//                          time none where it is unstable); a study with one
//                          finds every run's steady state
// An output's name is always the database's spelling, whichever was given.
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
  enum class Kind { kFinal, kRecord, kOsor, kLowSodiumTime, kFlux, kSteady };
  std::string name;  // the database's spelling ("sodium", "sodium@5", "net_sodium_channel")
  Kind kind = Kind::kFinal;
  StateQuantity quantity = StateQuantity::kNa;  // kFinal, kRecord
  int record = 0;                               // kRecord: the record, -1 when the text is no record number
  long step = -1;                               // kRecord: the text as a time in steps, -1 when it is none
  bool atTime = false;                          // kRecord: the text is a protocol time (UseProtocolTimes)
  std::size_t table = 0, ion = 0, pathway = 0;  // kFlux: Net_flux/Influx/Efflux, Na K Li Cl, report column order
  std::size_t steadyValue = 0;  // kSteady: of steady::SteadyValueNames, or kSteadyRelaxationValue
};

// OutputSpec::steadyValue of the slowest relaxation time (after the seven
// values of the state).
inline constexpr std::size_t kSteadyRelaxationValue = 7;

// The output of the steady state of that name (steady_sodium, ...,
// steady_slowest_relaxation_time, the database's columns) into `spec`;
// false for another name. (steady_outputs.cpp, beside the steady columns.)
bool ReadSteadyOutput(std::string_view name, OutputSpec& spec);

// Whether any of `outputs` is of the steady state (the runs must find it).
bool NeedsSteadyStates(const std::vector<OutputSpec>& outputs);

// The outputs studied when none are named.
extern const std::vector<std::string_view> kDefaultOutputs;

// The output of that name, or nullopt. NAME@X takes a record number X
// (0..10); with `times`, also a time of the step grid (resolved by
// UseProtocolTimes once it is known whether the runs follow a protocol).
std::optional<OutputSpec> ParseOutput(std::string_view name, bool times = false);

// For a study whose runs follow a protocol (`protocol`) or not: NAME@X
// names a protocol time, or a record. std::invalid_argument, naming the
// output, when X is not one (a time off the step grid, a record beyond 10).
void UseProtocolTimes(std::vector<OutputSpec>& outputs, bool protocol);

// A short description ("na", "U in mV", "sodium in record 5", "Na net flux,
// Channel" with the report's column names), without the time of the state;
// OutputLabel (report.h) adds it for the picture and the table.
std::string OutputTitle(const OutputSpec& output);

}  // namespace cell::sens
