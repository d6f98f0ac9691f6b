// The fault a piece of code raises, for the unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "base/faults.h"

namespace cell::testing {

// The code of the fault that compute() raises, 0 when it raises none. A
// result with a value `v` (a checked Real) must then be finite: the checked
// arithmetic never lets an infinity or NaN through.
template <class Compute>
int FaultOf(Compute&& compute) {
  try {
    if constexpr (std::is_void_v<decltype(compute())>) {
      compute();
    } else {
      const auto result = compute();
      if constexpr (requires { result.v; }) {
        EXPECT_TRUE(std::isfinite(result.v));
      }
    }
    return 0;
  } catch (const Fault& fault) {
    return fault.code;
  }
}

}  // namespace cell::testing
