#include "base/phase_hook.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string>

namespace cell {

void PhaseReached(std::string_view phase, std::uint64_t count) {
  const char* armed = std::getenv(kPhaseHookVariable);
  if (armed == nullptr) return;
  const std::string_view text = armed;
  const std::size_t first = text.find(':');
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos || text.substr(0, first) != phase) return;
  std::uint64_t n = 0;
  const std::string_view number = text.substr(first + 1, second - first - 1);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
  if (error != std::errc() || end != number.data() + number.size() || n != count) return;
  const std::string_view name = text.substr(second + 1);
  const int signal = name == "INT"    ? SIGINT
                     : name == "TERM" ? SIGTERM
                     : name == "KILL" ? SIGKILL
                     : name == "STOP" ? SIGSTOP
                                      : 0;
  if (signal != 0) std::raise(signal);
}

}  // namespace cell
