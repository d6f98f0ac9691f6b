// Parameter files for the sweeps: written and read by the library, and a
// base file read within the bound every companion program puts on it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/faults.h"
#include "base/usage_error.h"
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

// UsageError, naming the parameter, when a value of `base` has no
// RealToken: the programs that write the base file again with each point's
// values (sweeps, studies, fits) refuse such a file at the start. The reader
// takes tokens of up to about 1E124, and no token of 64 characters gives
// back a number beyond about 1.25E123.
inline void CheckWritableBase(const ParameterSet& base) {
  for (std::size_t i = 0; i < kHpIndex; ++i) {
    if (!RealToken(base.values[i])) {
      throw UsageError("base value of " + std::string(kParameters[i].name) +
                       " cannot be written as a parameter-file number of at most 64 characters");
    }
  }
}

// What every program says of a base file at `path` that its reading could
// not read, after "PROGRAM: ": "cannot read the base file base.txt: fault
// 106, invalid numeric format; base.txt line 5: value 12 (beta): ..." (the
// reader's plain words, with cellbalance's hints). The program then exits
// with the fault code.
inline std::string BaseFileMessage(const std::string& path, const ParameterReading& reading) {
  char code[8];
  std::snprintf(code, sizeof code, "%03d", reading.faultCode);
  std::string message = "cannot read the base file " + path + ": fault " + code + ", " + FaultReason(reading.faultCode);
  if (!reading.explanation.empty()) message += "; " + reading.explanation;
  return message;
}

// ReadParameterFileAt that also gives, on a fault, BaseFileMessage.
inline std::optional<ParameterSet> ReadParameterFileAt(const std::string& path, int& faultCode, std::string& message) {
  ParameterReading reading = ReadParameterFile(path, kBaseFileMaxBytes);
  faultCode = reading.faultCode;
  if (!reading.parameters) message = BaseFileMessage(path, reading);
  return std::move(reading.parameters);
}

// The same for the bytes of a parameter file.
inline std::optional<ParameterSet> ReadParameterBytes(std::string_view bytes, int& faultCode) {
  ParameterReading reading = ReadParameters(bytes);
  faultCode = reading.faultCode;
  return std::move(reading.parameters);
}

}  // namespace cell::sweep
