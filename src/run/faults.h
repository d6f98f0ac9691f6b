// Fault codes and the fault stop.
//
// A fault is raised where it is detected and carried to the driver as a C++
// exception; the driver closes the files, writes the console line and ends
// the run with the code as exit status.
#pragma once

#include <cstdint>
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

// Where a fault was detected: the code address of the check that found it,
// as an offset into the program image (see README, "Fault codes").
struct Fault {
  int code;
  std::uint32_t location;
};

// Throws Fault{code, location of the caller}. Never inlined, so that the
// return address names the statement that detected the fault.
[[noreturn]] void RaiseFault(int code);

// "Runtime error NNN at SSSS:OOOO." followed by CR LF.
std::string ConsoleFaultLine(const Fault& fault);

// The fault code in plain words ("file not found", "invalid numeric
// format", ...); any other operating-system error number gets the system's
// message for it.
std::string FaultReason(int code);

}  // namespace cell
