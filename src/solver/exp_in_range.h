// std::exp for arguments whose result neither overflows nor underflows,
// without the C library's errno wrapper.
//
// glibc's exp is a wrapper: it calls the exponential proper, __ieee754_exp
// (the variant for the processor, chosen when the program starts), returns
// its value unchanged and, when that value overflows to inf or underflows
// to 0 or a subnormal, also sets errno to ERANGE. So the inner function
// gives std::exp's bits for every argument, and differs only in errno where
// the result is out of range. Where it is given only arguments whose
// exponential lies well inside the range of doubles (|x| < 700: e^x between
// 1E-304 and 1E304), errno would not be set either, and nothing differs at
// all. The program never reads errno after exp: the checked arithmetic
// looks at the value.
//
// glibc exports the inner function only to a static link (cellbalance is
// linked statically); elsewhere (a shared libm, another C library) the weak
// reference is null and this is std::exp itself.
#pragma once

#include <cmath>

extern "C" double __ieee754_exp(double) __attribute__((weak));  // NOLINT: the C library's own name

namespace cell {

// Whether ExpInRange calls the inner exponential (false: std::exp).
inline bool ExpInRangeSkipsWrapper() { return &__ieee754_exp != nullptr; }

// std::exp(x), the same double, for |x| < 700 (not checked).
[[gnu::always_inline]] inline double ExpInRange(double x) {
  if (&__ieee754_exp != nullptr) return __ieee754_exp(x);
  return std::exp(x);
}

// The function ExpInRange calls, for a loop that makes many calls: one
// indirect call each, without the test of the weak reference.
using ExpFunction = double (*)(double);
inline ExpFunction ExpInRangeFunction() {
  if (&__ieee754_exp != nullptr) return &__ieee754_exp;
  return [](double x) { return std::exp(x); };
}

}  // namespace cell
