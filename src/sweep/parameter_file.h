// Parameter files for the sweeps: written and read by the library, and a
// base file read within the bound every companion program puts on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "run/simulate.h"
#include "sweep/parameters.h"

namespace cell::sweep {

using cell::ParameterFileText;
using cell::RealToken;

// Reads the parameter file at `path` (at most kBaseFileMaxBytes) with the
// simulator's reader. On a fault returns nullopt and sets faultCode to its
// code.
inline std::optional<ParameterSet> ReadParameterFileAt(const std::string& path, int& faultCode) {
  ParameterReading reading = ReadParameterFile(path, kBaseFileMaxBytes);
  faultCode = reading.faultCode;
  return std::move(reading.parameters);
}

// The same for the bytes of a parameter file.
inline std::optional<ParameterSet> ReadParameterBytes(std::string_view bytes, int& faultCode) {
  ParameterReading reading = ReadParameters(bytes);
  faultCode = reading.faultCode;
  return std::move(reading.parameters);
}

}  // namespace cell::sweep
