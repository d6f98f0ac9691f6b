#include "sens/outputs.h"

#include <array>
#include <charconv>

namespace cell::sens {

namespace {

struct StateName {
  std::string_view name;
  StateQuantity quantity;
  bool final;  // also a final-state output
};

constexpr std::array<StateName, 10> kStateNames = {{
    {"U", StateQuantity::kU, true},       {"na", StateQuantity::kNa, true},     {"k", StateQuantity::kK, true},
    {"l", StateQuantity::kL, true},       {"cl", StateQuantity::kCl, true},     {"V/A", StateQuantity::kVA, true},
    {"prna", StateQuantity::kPrna, false}, {"prk", StateQuantity::kPrk, false}, {"prl", StateQuantity::kPrl, false},
    {"prcl", StateQuantity::kPrcl, false},
}};

constexpr std::array<std::string_view, 3> kTables = {"net", "influx", "efflux"};
constexpr std::array<std::string_view, 4> kIons = {"na", "k", "l", "cl"};
constexpr std::array<std::string_view, 4> kIonSymbols = {"Na", "K", "Li", "Cl"};
constexpr std::array<std::string_view, 9> kPathways = {"pumpn", "pumpl", "channel", "nc", "lc",
                                                       "ln",    "kc",    "nkcc",    "lkcc"};
// The report's column names.
constexpr std::array<std::string_view, 9> kPathwayTitles = {"PUMPN", "PUMPL", "Channel", "NC", "LC",
                                                            "LN",    "KC",    "NKCC",    "LKCC"};

template <std::size_t N>
std::optional<std::size_t> Find(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

const StateName* FindState(std::string_view name) {
  for (const StateName& s : kStateNames) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::string_view StateTitle(StateQuantity q) {
  for (const StateName& s : kStateNames) {
    if (s.quantity == q) return s.name;
  }
  return "?";
}

}  // namespace

const std::vector<std::string_view> kDefaultOutputs = {"na", "k", "l", "cl", "V/A", "U", "OSOR"};

std::optional<OutputSpec> ParseOutput(std::string_view name) {
  OutputSpec spec;
  spec.name = std::string(name);
  if (name == "OSOR") {
    spec.kind = OutputSpec::Kind::kOsor;
    return spec;
  }
  if (name == "t_low_na") {
    spec.kind = OutputSpec::Kind::kLowSodiumTime;
    return spec;
  }
  if (const std::size_t at = name.find('@'); at != std::string_view::npos) {
    const StateName* state = FindState(name.substr(0, at));
    const std::string_view digits = name.substr(at + 1);
    int record = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), record);
    if (!state || digits.empty() || error != std::errc() || end != digits.data() + digits.size() || record < 0 ||
        record > 10) {
      return std::nullopt;
    }
    spec.kind = OutputSpec::Kind::kRecord;
    spec.quantity = state->quantity;
    spec.record = record;
    return spec;
  }
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    const std::size_t second = name.find('.', dot + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto table = Find(kTables, name.substr(0, dot));
    const auto ion = Find(kIons, name.substr(dot + 1, second - dot - 1));
    const auto pathway = Find(kPathways, name.substr(second + 1));
    if (!table || !ion || !pathway) return std::nullopt;
    spec.kind = OutputSpec::Kind::kFlux;
    spec.table = *table;
    spec.ion = *ion;
    spec.pathway = *pathway;
    return spec;
  }
  const StateName* state = FindState(name);
  if (!state || !state->final) return std::nullopt;
  spec.kind = OutputSpec::Kind::kFinal;
  spec.quantity = state->quantity;
  return spec;
}

std::string OutputTitle(const OutputSpec& output) {
  switch (output.kind) {
    case OutputSpec::Kind::kFinal:
      return output.quantity == StateQuantity::kU    ? "final U (mV)"
             : output.quantity == StateQuantity::kVA ? "final V/A (x1000)"
                                                     : "final " + std::string(StateTitle(output.quantity));
    case OutputSpec::Kind::kRecord:
      return std::string(StateTitle(output.quantity)) + " in record " + std::to_string(output.record);
    case OutputSpec::Kind::kOsor: return "OSOR";
    case OutputSpec::Kind::kLowSodiumTime: return "time of low sodium";
    case OutputSpec::Kind::kFlux:
      return std::string(kIonSymbols[output.ion]) +
             (output.table == 0 ? " net flux, " : output.table == 1 ? " influx, " : " efflux, ") +
             std::string(kPathwayTitles[output.pathway]);
  }
  return output.name;
}

}  // namespace cell::sens
