// The fixed texts and the number columns of resp.txt: one description, used
// by the writers that produce the file and by the reader that draws it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "model/model_state.h"
#include "run/flux_tables.h"

namespace cell::layout {

// A number column: the field width and the number of decimals it is written
// with (a number wider than its field pushes the rest of the line).
struct NumberColumn {
  std::string_view name;
  int width;
  int decimals;
};

// The time course.
inline constexpr std::string_view kTableHeader =
    "     t  U        na    k        l     cl (V/A)*1000  mun    muk   mul     mucl     prna  "
    "    prk      prl     prcl ";
enum RecordColumn : int { kT, kU, kNa, kK, kL, kCl, kVA, kMun, kMuk, kMul, kMucl, kPrna, kPrk, kPrl, kPrcl, kRecordColumnCount };
inline constexpr std::array<NumberColumn, kRecordColumnCount> kRecordColumns = {{
    {"t", 6, 0},    {"U", 6, 1},    {"na", 7, 1},   {"k", 7, 1},     {"l", 10, 3},
    {"cl", 7, 1},   {"(V/A)*1000", 7, 2},           {"mun", 7, 1},   {"muk", 7, 1},
    {"mul", 7, 1},  {"mucl", 7, 1}, {"prna", 10, 5}, {"prk", 10, 5}, {"prl", 10, 5},
    {"prcl", 10, 5},
}};
// A potential column where the difference does not apply holds this mark.
inline constexpr char kNoPotentialMark = '0';

inline constexpr std::string_view kBadInitialData = "BAD INITIAL DATA";

// The three lines of a range limit: the scan's two, then the driver's.
inline constexpr std::string_view kScanRangeLimit = "        RANGE LIMIT";
inline constexpr std::string_view kScanIntervalPrefix = "***************unach=";
inline constexpr std::string_view kScanIntervalMiddle = " ukon=";
inline constexpr NumberColumn kScanIntervalEnd{"unach/ukon", 8, 3};
inline constexpr std::string_view kDriverRangeLimit = "       RANGE LIMIT";

// The parameter echo: two header lines, each followed by a line of values.
struct EchoColumn {
  NumberColumn column;
  Real ModelState::*field;
};
inline constexpr std::string_view kEchoValuePrefix = "*          ";
inline constexpr std::string_view kEchoHeader1 =
    "*           na0       k0  cl0       l0    B0   kv  alpha   beta  gamma     z ";
inline constexpr std::array<EchoColumn, 10> kEchoValues1 = {{
    {{"na0", 7, 2}, &ModelState::na0},     {{"k0", 7, 2}, &ModelState::k0},
    {{"cl0", 7, 2}, &ModelState::cl0},     {{"l0", 7, 2}, &ModelState::l0},
    {{"B0", 6, 1}, &ModelState::B0},       {{"kv", 5, 2}, &ModelState::kv},
    {{"alpha", 7, 3}, &ModelState::alpha}, {{"beta", 7, 3}, &ModelState::beta},
    {{"gamma", 5, 2}, &ModelState::gamma}, {{"z", 8, 2}, &ModelState::z},
}};
inline constexpr std::string_view kEchoHeader2 =
    "*           pna      pk       pl      pcl     inc        ikc     ilc        inkcc     ilkcc     A/V"
    "       kp    hp";
inline constexpr std::array<EchoColumn, 11> kEchoValues2 = {{
    {{"pna", 8, 5}, &ModelState::pna},     {{"pk", 7, 4}, &ModelState::pk},
    {{"pl", 8, 5}, &ModelState::pl},       {{"pcl", 8, 5}, &ModelState::pcl},
    {{"inc", 10, 6}, &ModelState::inc},    {{"ikc", 9, 5}, &ModelState::ikc},
    {{"ilc", 10, 6}, &ModelState::ilc},    {{"inkcc", 11, 8}, &ModelState::inkcc},
    {{"ilkcc", 11, 8}, &ModelState::ilkcc}, {{"A/V", 6, 2}, &ModelState::AV},
    {{"kp", 10, 7}, &ModelState::kp},
}};
// hp ends the second line of values, an integer.
inline constexpr NumberColumn kEchoHp{"hp", 5, 0};

// The three flux tables: rows Na, K, Li, Cl; columns by pathway.
using cell::kFluxTableCount;
using cell::kIonCount;
using cell::kPathwayCount;
inline constexpr std::array<std::string_view, kIonCount> kIonSymbols = {"Na", "K", "Li", "Cl"};
inline constexpr std::array<std::string_view, kPathwayCount> kPathwayNames = {
    "PUMPN", "PUMPL", "Channel", "NC", "LC", "LN", "KC", "NKCC", "LKCC"};
inline constexpr std::array<std::string_view, kFluxTableCount> kFluxTableNames = {"Net_flux", "Influx", "Efflux"};
inline constexpr std::array<std::string_view, kFluxTableCount> kFluxHeaders = {
    "*        Net_flux  PUMPN  PUMPL  Channel     NC      LC      LN      KC     NKCC    LKCC    ",
    "*        Influx    PUMPN   PUMPL IChannel  INC     ILC     ILN      IKC     INKCC   ILKCC",
    "*        Efflux  PUMPN  PUMPL  EChannel    ENC     ELC     ELN      EKC    ENKCC   ELKCC    "};
inline constexpr std::array<std::string_view, kIonCount> kFluxRowLabels = {
    "*            Na ", "*            K  ", "*            Li ", "*            Cl "};
inline constexpr NumberColumn kFluxCell{"flux", 8, 4};

// The OSOR line: a number, or the text when the ratio is undefined.
inline constexpr std::string_view kOsorLabel = "*            OSOR ";
inline constexpr NumberColumn kOsorValue{"OSOR", 8, 2};
inline constexpr std::string_view kOsorUndefined = "n/a";

// The low-sodium line: LOW SODIUM  t=  <t>  na=  <na>.
inline constexpr std::string_view kLowSodiumLabel = "LOW SODIUM  ";
inline constexpr std::string_view kLowSodiumTime = "t=";
inline constexpr std::string_view kLowSodiumNa = "  na=";
inline constexpr NumberColumn kLowSodiumValue{"t/na", 9, 4};

}  // namespace cell::layout
