// Bytes requested from operator new by the whole process so far, to show
// that the memory of a run does not grow with its number of steps.
#pragma once

#include <cstdint>

namespace cellbench {

std::uint64_t HeapBytesRequested();

}  // namespace cellbench
