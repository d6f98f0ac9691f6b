// The closing report's flux breakdown as numbers, and the names its cells
// have outside resp.txt (the sweep database's columns, CSV files, Python).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/quantity_names.h"

namespace cell {

inline constexpr std::size_t kFluxTableCount = 3;  // net, influx, efflux
inline constexpr std::size_t kIonCount = 4;        // sodium, potassium, lithium, chloride
inline constexpr std::size_t kPathwayCount = 9;    // the columns of resp.txt's tables, in their order

// [table][ion][pathway]: tables Net_flux, Influx, Efflux; ions Na, K, Li,
// Cl; pathways PUMPN, PUMPL, Channel, NC, LC, LN, KC, NKCC, LKCC. Inward is
// positive; each net cell is the sum of its influx and efflux cells.
using FluxTables = std::array<std::array<std::array<double, kPathwayCount>, kIonCount>, kFluxTableCount>;

// The names of the tables, ions and pathways (base/quantity_names.h).
inline constexpr std::array<std::string_view, kFluxTableCount> kFluxTableNames = NamesOf(kFluxTableQuantities);
inline constexpr std::array<std::string_view, kIonCount> kIonNames = NamesOf(kIonQuantities);
inline constexpr std::array<std::string_view, kPathwayCount> kPathwayNames = NamesOf(kPathwayQuantities);

// "net_sodium_channel": the name of one cell.
inline std::string FluxCellName(std::size_t table, std::size_t ion, std::size_t pathway) {
  return std::string(kFluxTableNames[table]) + "_" + std::string(kIonNames[ion]) + "_" +
         std::string(kPathwayNames[pathway]);
}

// True for a cell that is 0 by construction (a pathway that does not carry
// that ion, or not in that direction).
bool FluxCellIsAlwaysZero(std::size_t table, std::size_t ion, std::size_t pathway);

}  // namespace cell
