// The names of the quantities a run gives, one table for every program:
// the name of the sweep database's column (what every option and file of
// the companion programs calls it) and the short name of resp.txt's table,
// which every program accepts as an alias.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace cell {

struct QuantityName {
  std::string_view name;       // the sweep database's column: "sodium"
  std::string_view shortName;  // resp.txt's table: "na"
  std::string_view otherAlias; // a further old spelling ("u_mv", "volume"), or empty
};

// The quantities of a record of the time course after its time, in the
// table's column order: U, na, k, l, cl, (V/A)*1000, then the four rates.
inline constexpr std::array<QuantityName, 10> kRecordQuantities = {{
    {"potential_mv", "U", "u_mv"},
    {"sodium", "na", ""},
    {"potassium", "k", ""},
    {"lithium", "l", ""},
    {"chloride", "cl", ""},
    {"volume_per_anion_x1000", "V/A", "volume"},
    {"rate_sodium", "prna", ""},
    {"rate_potassium", "prk", ""},
    {"rate_lithium", "prl", ""},
    {"rate_chloride", "prcl", ""},
}};

// The closing report's ratio and the low-sodium time.
inline constexpr QuantityName kOsorName = {"osor", "OSOR", ""};
inline constexpr QuantityName kLowSodiumTimeName = {"low_sodium_time", "t_low_na", ""};

// The flux tables' names (TABLE_ION_PATHWAY in the database, "net.na.channel"
// in the short spelling), in the report's order: the tables, the ions (the
// four concentrations of a record) and the pathways.
inline constexpr std::array<QuantityName, 3> kFluxTableQuantities = {{{"net", "net", ""}, {"influx", "influx", ""}, {"efflux", "efflux", ""}}};
inline constexpr std::array<QuantityName, 4> kIonQuantities = {
    {kRecordQuantities[1], kRecordQuantities[2], kRecordQuantities[3], kRecordQuantities[4]}};
inline constexpr std::array<QuantityName, 9> kPathwayQuantities = {{
    {"sodium_pump", "pumpn", ""},
    {"lithium_pump", "pumpl", ""},
    {"channel", "channel", ""},
    {"nacl_cotransport", "nc", ""},
    {"licl_cotransport", "lc", ""},
    {"nali_exchange", "ln", ""},
    {"kcl_cotransport", "kc", ""},
    {"nkcc_cotransport", "nkcc", ""},
    {"lkcc_cotransport", "lkcc", ""},
}};

// The names alone (the database's spelling) of a table of quantities.
template <std::size_t N>
constexpr std::array<std::string_view, N> NamesOf(const std::array<QuantityName, N>& quantities) {
  std::array<std::string_view, N> names{};
  for (std::size_t i = 0; i < N; ++i) names[i] = quantities[i].name;
  return names;
}

// The position in `names` of the entry that `text` names by its name or one
// of its aliases; nullopt when none does.
template <std::size_t N>
constexpr std::optional<std::size_t> FindQuantity(const std::array<QuantityName, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (text == names[i].name || text == names[i].shortName || (!names[i].otherAlias.empty() && text == names[i].otherAlias)) {
      return i;
    }
  }
  return std::nullopt;
}

constexpr bool NamesQuantity(const QuantityName& q, std::string_view text) {
  return text == q.name || text == q.shortName || (!q.otherAlias.empty() && text == q.otherAlias);
}

}  // namespace cell
