/*
 * Compares a phase and count with the text in an environment variable and raises the named signal
 * in the process itself when both match; every mismatch returns quietly.
 */
#include "base/phase_hook.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include "base/plain_number.h"

namespace cell {

void PhaseReached(std::string_view phase, std::uint64_t count) {
  const char* armed = std::getenv(kPhaseHookVariable);
  if (armed == nullptr) return;
  const std::string_view text = armed;
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.substr(0, first) != phase) return;
  // A malformed N gives nullopt, which equals no count, so it does not fire even at count 0.
  if (ParseWholeNumber(text.substr(first + 1, second - first - 1)) != count) return;
  const std::string_view name = text.substr(second + 1);
  const int signal = name == "INT"    ? SIGINT
                     : name == "TERM" ? SIGTERM
                     : name == "KILL" ? SIGKILL
                     : name == "STOP" ? SIGSTOP
                                      : 0;
  if (signal != 0) std::raise(signal);
}

}  // namespace cell
