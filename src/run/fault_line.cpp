/*
 * Packs the place of a fault into 32 bits, file number above and line below, and prints it with
 * the code as the console line. The file number comes from matching the end of the path against
 * the table, so the directory the sources were built in does not matter.
 */
#include "run/fault_line.h"

#include <cstdio>
#include <cstring>

namespace cell {

const char* const FaultSourceFiles[] = {
    "src/run/set_up.cpp",          "src/run/text_io.h",          "src/run/table_writer.cpp",
    "src/run/report_writer.cpp",   "src/run/simulation.cpp",     "src/model/real.h",
    "src/model/pathways.h",        "src/model/rates.cpp",        "src/model/current_balance.cpp",
    "src/solver/scan_bracket.cpp", "src/solver/root_finder.h",   "src/solver/potential_solver.cpp",
    "src/solver/fast_potential_search.cpp", "src/model/current_balance.h", "src/model/rates.h",
    "src/model/euler_update.h",    "src/run/simulate.cpp",
};
// sizeof works only here, where the array's bound is known; other files see the array without a
// bound and need this count.
const int FaultSourceFileCount = sizeof FaultSourceFiles / sizeof FaultSourceFiles[0];

namespace {

std::uint32_t FileNumber(const char* path) {
  const std::size_t length = std::strlen(path);
  for (int i = 0; i < FaultSourceFileCount; ++i) {
    const std::size_t n = std::strlen(FaultSourceFiles[i]);
    if (length >= n && std::strcmp(path + length - n, FaultSourceFiles[i]) == 0 &&
        (length == n || path[length - n - 1] == '/')) {
      return static_cast<std::uint32_t>(i + 1);
    }
  }
  return 0;
}

}  // namespace

std::uint32_t FaultLocation(const SourceLocation& where) { return FileNumber(where.file) << 16 | (where.line & 0xFFFFu); }

std::string ConsoleFaultLine(int code, std::uint32_t location) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code % 1000,
                static_cast<unsigned>(location >> 16), static_cast<unsigned>(location & 0xFFFFu));
  return line;
}

}  // namespace cell
