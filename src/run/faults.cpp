/*
 * Raises faults as exceptions that carry a code and a packed location, and turns them into the
 * console line and into words. The location is worked out at the throw, so a Fault holds just two
 * numbers and no path.
 */
#include "run/faults.h"

#include <cstdio>
#include <cstring>
#include <system_error>

namespace cell {

const char* const FaultSourceFiles[] = {
    "src/run/set_up.cpp",          "src/run/text_io.h",          "src/run/table_writer.cpp",
    "src/run/report_writer.cpp",   "src/run/simulation.cpp",     "src/model/real.h",
    "src/model/pathways.h",        "src/model/rates.cpp",        "src/model/current_balance.cpp",
    "src/solver/scan_bracket.cpp", "src/solver/root_finder.h",   "src/solver/potential_solver.cpp",
    "src/solver/fast_potential_search.cpp",
};
const int FaultSourceFileCount = sizeof FaultSourceFiles / sizeof FaultSourceFiles[0];

namespace {

std::uint32_t FileNumber(const char* path) {
  const std::size_t length = std::strlen(path);
  for (int i = 0; i < FaultSourceFileCount; ++i) {
    const std::size_t n = std::strlen(FaultSourceFiles[i]);
    // Compares the end of the path, and the character before it must be a slash, so
    // "mysrc/model/real.h" is not taken for "src/model/real.h".
    if (length >= n && std::strcmp(path + length - n, FaultSourceFiles[i]) == 0 &&
        (length == n || path[length - n - 1] == '/')) {
      return static_cast<std::uint32_t>(i + 1);
    }
  }
  return 0;
}

}  // namespace

void RaiseFault(int code, SourceLocation where) {
  throw Fault{code, FileNumber(where.file) << 16 | (where.line & 0xFFFFu)};
}

std::string ConsoleFaultLine(const Fault& fault) {
  char line[48];
  // The remainder keeps the code to three digits, and with them the line has 33 characters, well
  // within the buffer.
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
    // Codes not listed above are taken as operating-system error numbers; the listed ones have
    // fixed words that do not vary with the platform.
    default: return std::generic_category().message(code);
  }
}

}  // namespace cell
