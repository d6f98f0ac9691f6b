// Texts cellplot composes: messages safe for a terminal, numbers short enough
// for a legend, notes broken into lines that fit a page.
#pragma once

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
// alone when WHEN_NONE is empty too. Units are never made up: the model's
// time has none, its concentrations are in the unit of the parameter file.
std::string AxisLabel(const std::string& name, const std::string& unit, const std::string& whenNone);

}  // namespace cell::plot
