// Fault codes and the fault stop.
//
// A fault is raised where it is detected and carried to the driver as a C++
// exception; the driver closes the files, writes the console line and ends
// the run with the code as exit status.
#pragma once

#include <string>

namespace cell {

enum FaultCode : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskWriteError = 101,
  kInvalidNumber = 106,
  kDivisionByZero = 200,
  kOverflow = 205,
  kInvalidOperation = 207,
};

// A place in the source: as a default argument, current() is the caller's
// file and line (what std::source_location gives, also where the library
// lacks it).
struct SourceLocation {
  const char* file;
  unsigned line;
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

// A fault and the place of the check that detected it (the console line
// shows it as a source file number and a line, see run/fault_line.h).
struct Fault {
  int code;
  SourceLocation where;
};

// Throws Fault{code, `where`}, by default the caller's line.
[[noreturn]] void RaiseFault(int code, SourceLocation where = SourceLocation::current());

// The fault code in plain words ("file not found", "invalid numeric
// format", ...); any other operating-system error number gets the system's
// message for it.
std::string FaultReason(int code);

}  // namespace cell
