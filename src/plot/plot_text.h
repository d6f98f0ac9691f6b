// Texts cellplot composes: messages safe for a terminal, numbers short enough
// for a legend, notes broken into lines that fit a page.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/printable.h"  // Printable, for the messages

namespace cell::plot {

using cell::Printable;  // messages of cellplot use it as their own

// The numbers as texts of about four significant digits (%.4g), with more
// digits where four would make two different numbers look alike, up to the
// shortest text that reads back exactly. Same order as `values`.
std::vector<std::string> DistinctShortTexts(const std::vector<double>& values);

// The words of `text` in lines of at most `width` characters (UTF-8
// characters counted once); a word longer than a line stands alone on its
// line. Never empty: an empty text gives one empty line.
std::vector<std::string> WrapWords(std::string_view text, std::size_t width);

// An axis label: "NAME (UNIT)"; without a unit "NAME (WHEN_NONE)", or NAME
// alone when WHEN_NONE is empty too.
std::string AxisLabel(const std::string& name, const std::string& unit, const std::string& whenNone);

// What a page says besides its numbers: its title and the units on its axes.
// The units follow one rule in every picture (cellplot's pages, cellfit's
// fit.png, cellsteady's branch): concentrations are in mmol/l, the unit of
// the parameter file's concentrations, and the model's time is "model
// time", unless other units are given (cellplot --conc-unit, --time-unit).
struct PageText {
  std::string title;     // page title
  std::string timeUnit;  // unit of t on the axes; empty: model time
  std::string concUnit;  // unit of the concentrations; empty: kConcentrationUnit
};
inline constexpr std::string_view kConcentrationUnit = "mmol/l";

// "t (model time)" or "t (UNIT)".
std::string TimeLabel(const PageText& text);
// "NAME (mmol/l)" or "NAME (UNIT)".
std::string ConcentrationLabel(const std::string& name, const PageText& text);
// "flux (mmol/l per unit of t)", or with the units given "flux (mM per s)".
std::string FluxLabel(const PageText& text);

// The quantities of the state as the pictures name them, in the order of a
// record's values after t (U, na, k, l, cl, (V/A)*1000; kRecordQuantities):
// a panel's title and the name on its axis. The volume is the volume per
// unit of impermeant anion times 1000 ((V/A)·1000), not a volume relative
// to the starting one.
struct StateText {
  std::string_view title;   // "Internal Na"
  std::string_view symbol;  // "Na", for the axis and a legend
  bool concentration;       // in the unit of the concentrations; else `unit`
  std::string_view unit;    // "mV"; empty: no unit
};
inline constexpr std::array<StateText, 6> kStateTexts = {{
    {"Membrane potential", "U", false, "mV"},
    {"Internal Na", "Na", true, ""},
    {"Internal K", "K", true, ""},
    {"Internal Li", "Li", true, ""},
    {"Internal Cl", "Cl", true, ""},
    {"Volume per anion", "(V/A)·1000", false, ""},
}};
enum StateIndex : std::size_t { kStateU, kStateNa, kStateK, kStateL, kStateCl, kStateVA };

// The axis label of a quantity of kStateTexts: "U (mV)", "Na (mmol/l)",
// "(V/A)·1000".
std::string StateAxisLabel(std::size_t quantity, const PageText& text);

}  // namespace cell::plot
