// A mistake in the command line of cellsweep, found before any work starts.
#pragma once

#include <stdexcept>

namespace cell::sweep {

// what() is one line naming the problem, without the program name.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace cell::sweep
