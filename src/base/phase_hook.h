// A hook for tests of stops and kills: a program raises a signal at itself
// when it reaches a named phase of its work, so that a test stops it at a
// chosen point instead of after a chosen time.
#pragma once

#include <cstdint>
#include <string_view>

namespace cell {

// The environment variable that arms the hook: "PHASE:N:SIGNAL", for
// example "commit:2:KILL" (SIGKILL once the second block of points is
// committed) or "analysis:0:INT". SIGNAL is INT, TERM, KILL or STOP (the
// program halts there until it is sent SIGCONT, so that a test can act
// while it is at that point: waitpid with WUNTRACED sees it halt). Unset,
// empty or malformed: the hook does nothing.
inline constexpr const char* kPhaseHookVariable = "CELLBALANCE_RAISE_AT";

// Raises the armed signal when `phase` and `count` are the armed ones.
// Reads the environment at each call and keeps no state.
void PhaseReached(std::string_view phase, std::uint64_t count = 0);

}  // namespace cell
