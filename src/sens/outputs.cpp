/*
 * Resolves the name of a run output to an OutputSpec and puts a resolved one into words.
 * ParseOutput tries the forms in turn: the two fixed names, NAME@X, flux cells, steady values and
 * last the plain state quantities. When times are allowed, X may be held both as a record and as a
 * time step; UseProtocolTimes then settles which one counts, and has to run before OutputTitle can
 * describe a protocol time correctly.
 */
#include "sens/outputs.h"

#include <array>

#include "base/plain_number.h"
#include "base/quantity_names.h"
#include "protocol/protocol.h"
#include "run/flux_tables.h"
#include "run/result_layout.h"

namespace cell::sens {

namespace {

// The first six quantities of a record are the final state too.
constexpr std::size_t kFinalQuantities = 6;

// The enumerator is used as an index, so StateQuantity and kRecordQuantities must keep the same
// order.
std::string_view StateTitle(StateQuantity q) { return kRecordQuantities[static_cast<std::size_t>(q)].name; }

// TABLE_ION_PATHWAY as the database names it, or TABLE.ION.PATHWAY with the
// short names of the report.
bool ReadFlux(std::string_view name, OutputSpec& spec) {
  // Builds both spellings of each cell and compares the whole name. The spec is written only on a
  // match, so after a failure ParseOutput can hand the same one to ReadSteadyOutput.
  for (std::size_t t = 0; t < kFluxTableQuantities.size(); ++t) {
    for (std::size_t i = 0; i < kIonQuantities.size(); ++i) {
      for (std::size_t p = 0; p < kPathwayQuantities.size(); ++p) {
        const std::string canonical = FluxCellName(t, i, p);
        const std::string dotted = std::string(kFluxTableQuantities[t].shortName) + "." +
                                   std::string(kIonQuantities[i].shortName) + "." +
                                   std::string(kPathwayQuantities[p].shortName);
        if (name == canonical || name == dotted) {
          spec.name = canonical;
          spec.kind = OutputSpec::Kind::kFlux;
          spec.table = t;
          spec.ion = i;
          spec.pathway = p;
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

bool NeedsSteadyStates(const std::vector<OutputSpec>& outputs) {
  for (const OutputSpec& output : outputs) {
    if (output.kind == OutputSpec::Kind::kSteady) return true;
  }
  return false;
}

const std::vector<std::string_view> kDefaultOutputs = {"sodium", "potassium", "lithium", "chloride",
                                                       "volume_per_anion_x1000", "potential_mv", "osor"};

std::optional<OutputSpec> ParseOutput(std::string_view name, bool times) {
  OutputSpec spec;
  if (NamesQuantity(kOsorName, name)) {
    spec.name = kOsorName.name;
    spec.kind = OutputSpec::Kind::kOsor;
    return spec;
  }
  if (NamesQuantity(kLowSodiumTimeName, name)) {
    spec.name = kLowSodiumTimeName.name;
    spec.kind = OutputSpec::Kind::kLowSodiumTime;
    return spec;
  }
  // A name with an @ is settled in this block: it becomes a record output or is refused, and does
  // not fall through to the forms below.
  if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
    const auto state = FindQuantity(kRecordQuantities, name.substr(0, at));
    const std::string_view digits = name.substr(at + 1);
    const std::optional<std::uint64_t> whole = ParseWholeNumber(digits);
    // "5" gives record 5, while "25" is beyond the last record and gives -1, which leaves only the
    // reading as a time.
    const int record = whole && *whole <= 10 ? static_cast<int>(*whole) : -1;
    long step = -1;
    try {
      // Without `times` the step stays -1, so a number that is no record is refused below.
      if (times) step = protocol::StepsOfTime(digits);
    } catch (const std::invalid_argument&) {
      // not a time of the step grid
    }
    // One valid reading is enough here; which one is needed is not known until UseProtocolTimes.
    if (!state || (record < 0 && step < 0)) return std::nullopt;
    spec.kind = OutputSpec::Kind::kRecord;
    spec.quantity = static_cast<StateQuantity>(*state);
    spec.record = record;
    spec.step = step;
    // The record reading takes precedence in this name. For a protocol, UseProtocolTimes writes it
    // again from the step.
    spec.name = std::string(kRecordQuantities[*state].name) + "@" +
                (record >= 0 ? std::to_string(record) : protocol::TimeOfStep(step));
    return spec;
  }
  if (ReadFlux(name, spec)) return spec;
  if (ReadSteadyOutput(name, spec)) return spec;
  const auto state = FindQuantity(kRecordQuantities, name);
  // The rates come after the first six quantities, so they are accepted with @R but refused as a
  // final state.
  if (!state || *state >= kFinalQuantities) return std::nullopt;
  spec.kind = OutputSpec::Kind::kFinal;
  spec.quantity = static_cast<StateQuantity>(*state);
  spec.name = kRecordQuantities[*state].name;
  return spec;
}

// Checks and updates the outputs one by one, so when it throws, those before the offending one
// have already been changed.
void UseProtocolTimes(std::vector<OutputSpec>& outputs, bool protocol) {
  for (OutputSpec& output : outputs) {
    if (output.kind != OutputSpec::Kind::kRecord) continue;
    if (protocol && output.step < 0) {
      throw std::invalid_argument(output.name + ": in a study of a protocol, the number after @ is a protocol time");
    }
    if (!protocol && output.record < 0) {
      throw std::invalid_argument(output.name + ": the number after @ is a record, 0 to 10 (a time with --protocol)");
    }
    output.atTime = protocol;
    // Without a protocol the name needs no rewriting, because ParseOutput already made it from the
    // valid record.
    if (protocol) {
      output.name = std::string(kRecordQuantities[static_cast<std::size_t>(output.quantity)].name) + "@" +
                    protocol::TimeOfStep(output.step);
    }
  }
}

std::string OutputTitle(const OutputSpec& output) {
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
      return output.quantity == StateQuantity::kU    ? "U in mV"
             : output.quantity == StateQuantity::kVA ? "(V/A)*1000"
                                                     : std::string(kRecordQuantities[static_cast<std::size_t>(output.quantity)].shortName);
    case OutputSpec::Kind::kRecord:
      if (output.atTime) return std::string(StateTitle(output.quantity)) + " at t = " + protocol::TimeOfStep(output.step);
      return std::string(StateTitle(output.quantity)) + " in record " + std::to_string(output.record);
    case OutputSpec::Kind::kOsor: return "OSOR";
    case OutputSpec::Kind::kLowSodiumTime: return "time of low sodium";
    case OutputSpec::Kind::kSteady:
      // Tested before the table is indexed: 7 is also the position of kPrk in a record, whose name
      // would be shown instead.
      if (output.steadyValue == kSteadyRelaxationValue) return "slowest relaxation time of the steady state";
      // The values are the record's from the potential to the anion charge.
      return output.steadyValue == 0   ? "U in mV at the steady state"
             : output.steadyValue == 5 ? "(V/A)*1000 at the steady state"
             : output.steadyValue == 6 ? "z at the steady state"
                                       : std::string(kRecordQuantities[output.steadyValue].shortName) + " at the steady state";
    case OutputSpec::Kind::kFlux:
      return std::string(layout::kIonSymbols[output.ion]) +
             (output.table == 0 ? " net flux, " : output.table == 1 ? " influx, " : " efflux, ") +
             std::string(layout::kPathwayNames[output.pathway]);
  }
  // Each kind returns from the switch; this serves a value outside the enumerators.
  return output.name;
}

}  // namespace cell::sens
