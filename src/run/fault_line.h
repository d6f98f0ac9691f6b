// The console line of a fault stop and the numbering of fault locations.
//
// A location is shown as SSSS:OOOO: the number of the source file that
// detected the fault (FaultSourceFiles, from 1; 0 for any other file) and
// the line of the check, both in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

#include "base/faults.h"

namespace cell {

// The source files that can detect faults, numbered from 1 in this order.
// The numbers are part of the console line: append, never reorder.
extern const char* const FaultSourceFiles[];
extern const int FaultSourceFileCount;

// File number << 16 | line, as the console line shows it.
std::uint32_t FaultLocation(const SourceLocation& where);

// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string ConsoleFaultLine(int code, std::uint32_t location);
inline std::string ConsoleFaultLine(const Fault& fault) {
  return ConsoleFaultLine(fault.code, FaultLocation(fault.where));
}

}  // namespace cell
