// A mistake in a program's command line or in a file it was given to read,
// found before any work starts: every program reports it the same way (one
// line after the program's name, exit status 2) and writes nothing.
#pragma once

#include <stdexcept>

namespace cell {

// what() is one line naming the option, or the file, line and column, and
// the problem; without the program's name.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace cell
