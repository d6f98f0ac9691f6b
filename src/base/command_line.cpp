#include "base/command_line.h"

#include <getopt.h>

#include <algorithm>

namespace cell {

std::string RefusedOption(int argc, char* const argv[]) {
  // A refused long option, or a short option at the end of its group, has
  // been stepped over; an unknown short option inside a group ("-xh") has
  // not, and then the word before it is not the option's.
  const int at = std::min(optind, argc) - 1;
  const std::string given = at >= 1 ? argv[at] : "";
  if (given.rfind("--", 0) == 0) return given.substr(0, given.find('='));
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return given;
}

}  // namespace cell
