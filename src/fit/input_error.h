// A mistake in cellfit's command line or input files, found before any
// work starts.
#pragma once

#include <stdexcept>

namespace cell::fit {

// what() is one line naming the file, line and column or the option, and
// the problem; without the program name.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace cell::fit
