// The real type of the model, with checked arithmetic.
//
// Every model quantity is a Real: a finite IEEE double. Arithmetic on Reals
// yields a RealExpr, which holds either a finite value or the arithmetic
// fault that arose first while forming it (division by zero 200, overflow
// 205, logarithm of a number that is not positive 207). A fault propagates
// through the rest of the expression without further arithmetic and keeps
// the leftmost fault, so the code reported is that of the first fault in
// left-to-right evaluation, whatever order the compiler evaluates operands
// in. Turning a RealExpr back into a Real (storing it, comparing it, passing
// it on as a Real) raises the fault there, with that statement's line as
// the fault location; so no inf or NaN ever reaches a stored value, and
// formulas read like the model's equations:
//
//   s.VA = s.A / s.AV;            // stops with 200 when AV is 0
//
// A result too small for the type becomes 0 (or a subnormal) without fault.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "base/faults.h"

namespace cell {

class RealExpr;

struct Real {
  double v = 0.0;

  Real() = default;
  constexpr Real(double x) : v(x) {}  // NOLINT: constants and raw values enter freely
  // Storing an expression checks it; a fault is raised at `where`.
  inline Real(RealExpr e, SourceLocation where = SourceLocation::current());  // NOLINT
};

class RealExpr {
 public:
  constexpr RealExpr(double x) : v_(x) {}  // NOLINT
  constexpr RealExpr(Real r) : v_(r.v) {}  // NOLINT

  static RealExpr Faulted(int code) {
    return RealExpr(std::bit_cast<double>(kFaultBits | static_cast<std::uint64_t>(code)));
  }
  bool faulted() const { return std::isnan(v_); }
  int code() const { return static_cast<int>(std::bit_cast<std::uint64_t>(v_) & 0xFFFFu); }
  double raw() const { return v_; }

  // The value, or the fault raised at `where`.
  [[gnu::always_inline]] double value(SourceLocation where) const {
    if (faulted()) [[unlikely]] RaiseFault(code(), where);
    return v_;
  }

 private:
  // A quiet NaN whose low bits hold the fault code.
  static constexpr std::uint64_t kFaultBits = 0x7FF8'0000'0000'0000ull;
  double v_;
};

[[gnu::always_inline]] inline Real::Real(RealExpr e, SourceLocation where) : v(e.value(where)) {}

namespace detail {
[[gnu::always_inline]] inline RealExpr Finite(double r) {
  return std::isfinite(r) ? RealExpr(r) : RealExpr::Faulted(kOverflow);
}
}  // namespace detail

[[gnu::always_inline]] inline RealExpr operator+(RealExpr a, RealExpr b) {
  if (a.faulted()) return a;
  if (b.faulted()) return b;
  return detail::Finite(a.raw() + b.raw());
}
[[gnu::always_inline]] inline RealExpr operator-(RealExpr a, RealExpr b) {
  if (a.faulted()) return a;
  if (b.faulted()) return b;
  return detail::Finite(a.raw() - b.raw());
}
[[gnu::always_inline]] inline RealExpr operator*(RealExpr a, RealExpr b) {
  if (a.faulted()) return a;
  if (b.faulted()) return b;
  return detail::Finite(a.raw() * b.raw());
}
[[gnu::always_inline]] inline RealExpr operator/(RealExpr a, RealExpr b) {
  if (a.faulted()) return a;
  if (b.faulted()) return b;
  if (b.raw() == 0.0) return RealExpr::Faulted(kDivisionByZero);
  return detail::Finite(a.raw() / b.raw());
}
[[gnu::always_inline]] inline RealExpr operator-(RealExpr a) { return a.faulted() ? a : RealExpr(-a.raw()); }

[[gnu::always_inline]] inline RealExpr exp(RealExpr a) {
  if (a.faulted()) return a;
  return detail::Finite(std::exp(a.raw()));
}
[[gnu::always_inline]] inline RealExpr ln(RealExpr a) {
  if (a.faulted()) return a;
  if (!(a.raw() > 0.0)) return RealExpr::Faulted(kInvalidOperation);
  return RealExpr(std::log(a.raw()));
}
[[gnu::always_inline]] inline RealExpr abs(RealExpr a) { return a.faulted() ? a : RealExpr(std::fabs(a.raw())); }

// Comparisons take Reals, so an expression compared is checked first, at the
// comparison's line.
[[gnu::always_inline]] inline bool operator<(Real a, Real b) { return a.v < b.v; }
[[gnu::always_inline]] inline bool operator>(Real a, Real b) { return a.v > b.v; }
[[gnu::always_inline]] inline bool operator<=(Real a, Real b) { return a.v <= b.v; }
[[gnu::always_inline]] inline bool operator>=(Real a, Real b) { return a.v >= b.v; }
[[gnu::always_inline]] inline bool operator==(Real a, Real b) { return a.v == b.v; }
[[gnu::always_inline]] inline bool operator!=(Real a, Real b) { return a.v != b.v; }

// The magnitude of a plain double, so that code written once for Reals and
// for plain doubles (the root finder) reads the same for both.
[[gnu::always_inline]] inline double abs(double x) { return std::fabs(x); }

// The type of an expression in the arithmetic of T, for formulas written once
// for every arithmetic: RealExpr for Real (the fault, if any, travels with
// the value until a Real is formed from it), T itself for plain doubles and
// for other number types (an automatic-differentiation Jet).
template <class T> struct ExpressionOf { using type = T; };
template <> struct ExpressionOf<Real> { using type = RealExpr; };
template <class T> using ExprOf = typename ExpressionOf<T>::type;

// A Real as a value of the arithmetic T: itself for Real, its double otherwise.
template <class T> T ValueAs(Real x) { return T(x.v); }
template <> inline Real ValueAs<Real>(Real x) { return x; }

// Whether a formula written for every arithmetic goes on past a divisor:
// always with Reals, whose division raises a fault at 0 itself; with plain
// doubles (and Jets) only when it is not 0, since a plain division by 0 is
// never made.
inline bool GoesOnWithDivisor(Real) { return true; }
template <class T> bool GoesOnWithDivisor(const T& x) { return x != 0.0; }
// Whether it goes on past a value: always with Reals, which are finite;
// otherwise when the value is finite.
inline bool GoesOnWithValue(Real) { return true; }
template <class T> bool GoesOnWithValue(const T& x) {
  using std::isfinite;
  return isfinite(x);
}

// Whether the order in which a formula forms its independent terms shows in
// the results: with Reals it does, the first fault being the one raised; in
// plain doubles no operation faults (a value that is not finite is looked at
// only where it reaches a result, and makes the step give way to the checked
// one), nor with Jets, so there every order gives the same bits.
template <class T> inline constexpr bool kTermOrderShows = std::is_same_v<T, Real>;

// first() then second() where the order shows (kTermOrderShows); second()
// first otherwise, where that order keeps fewer values live.
template <class T, class First, class Second>
[[gnu::always_inline]] inline void InTermOrder(const First& first, const Second& second) {
  if constexpr (kTermOrderShows<T>) {
    first();
    second();
  } else {
    second();
    first();
  }
}

}  // namespace cell
