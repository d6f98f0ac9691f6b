// Pieces of JSON text for the programs' .json files.
#pragma once

#include <string>

namespace cell {

// `s` as a JSON string in double quotes: quote, backslash and the control
// characters escaped, every other byte as it is.
std::string JsonString(const std::string& s);

// A number as JSON: the shortest text that reads back exactly; null when not finite.
std::string JsonNumber(double x);

}  // namespace cell
