// Writing parameter files that the simulator reads back exactly, and reading
// the base file with the simulator's own reader.
#pragma once

#include <optional>
#include <string>

#include "sweep/parameters.h"

namespace cell::sweep {

// A real token of at most 64 characters with an exponent in -63..63 that the
// simulator reads back as exactly x: the shortest round-trip digits, moved
// in front of "e63" for magnitudes of 1E64 and more and behind ".0...0" and
// "e-63" for magnitudes below 1E-63. A zero of either sign is "0". nullopt
// when no such token exists (magnitudes far beyond 1E-63 or 1E63) or x is
// not finite.
std::optional<std::string> RealToken(double x);

// The whole text of a parameter file for `p`, lines ending in CR LF: the
// title, the 24 values grouped as in the shipped example (external medium;
// kv; initial internal concentrations; pump constants; permeabilities;
// cotransport and exchange constants; hp), then "end of parameters".
// Assumes every real value has a RealToken and hp is an integer; throws
// std::logic_error otherwise.
std::string ParameterFileText(const ParameterSet& p);

// Reads the parameter file at `path` with the simulator's reader. On a fault
// (missing or unreadable file, invalid or missing number) returns nullopt and
// sets faultCode to its code.
std::optional<ParameterSet> ReadParameterFileAt(const std::string& path, int& faultCode);

// The same for the bytes of a parameter file.
std::optional<ParameterSet> ReadParameterBytes(std::string_view bytes, int& faultCode);

}  // namespace cell::sweep
