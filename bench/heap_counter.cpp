// Replaces the global operator new of the benchmark program by one that
// counts the bytes requested. The benchmark runs on one thread.
#include "heap_counter.h"

#include <cstdlib>
#include <new>

namespace {
std::uint64_t bytesRequested = 0;
}  // namespace

namespace cellbench {

std::uint64_t HeapBytesRequested() { return bytesRequested; }

}  // namespace cellbench

void* operator new(std::size_t size) {
  bytesRequested += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
