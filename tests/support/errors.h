// The message of the error a piece of code throws, for the tests of what
// input is refused and in which words.
#pragma once

#include <string>

namespace cell::testing {

// The what() of the `Error` that run() throws; where it throws nothing, a
// text that no expected message matches ("accepted: nothing was thrown").
// Another exception passes through and fails the test.
template <class Error, class Run>
std::string ErrorMessage(Run&& run) {
  try {
    run();
  } catch (const Error& e) {
    return e.what();
  }
  return "accepted: nothing was thrown";
}

}  // namespace cell::testing
