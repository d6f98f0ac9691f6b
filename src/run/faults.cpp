#include "run/faults.h"

#include <cstdio>
#include <system_error>

// Start of the program image, provided by the GNU linker.
extern "C" const char __executable_start;

namespace cell {

[[gnu::noinline]] void RaiseFault(int code) {
  // The return address lies just after the call; one byte back is inside the
  // calling instruction, which is what addr2line wants.
  auto caller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)) - 1;
  auto base = reinterpret_cast<std::uintptr_t>(&__executable_start);
  throw Fault{code, static_cast<std::uint32_t>(caller - base)};
}

std::string ConsoleFaultLine(const Fault& fault) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", fault.code % 1000,
                static_cast<unsigned>(fault.location >> 16), static_cast<unsigned>(fault.location & 0xFFFFu));
  return line;
}

std::string FaultReason(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kDiskWriteError: return "disk write error";
    case kInvalidNumber: return "invalid numeric format";
    case kDivisionByZero: return "division by zero";
    case kOverflow: return "floating-point overflow";
    case kInvalidOperation: return "invalid floating-point operation";
    default: return std::generic_category().message(code);
  }
}

}  // namespace cell
