// Brent's root finder in the form of the published ZEROIN routine.
#pragma once

#include <cstdint>

#include "model/real.h"

namespace cell {

// What the root finder keeps from one call to the next, per run.
struct RootFinderState {
  // Precision value: 1.0 at the start of a run, halved at least once by
  // every call (step 1), so it reaches 2^-53 in the first call and then
  // halves once per call, through the subnormals, to 0.
  double machEps = 1.0;
  // Evaluations of the zero-current function, for tests and benchmarks.
  std::uint64_t evaluations = 0;
};

// |x| when y > 0, -|x| when y < 0, 0 when y = 0; on Reals or plain doubles.
template <class T> T Sign(T x, T y) {
  if (y == 0.0) return 0.0;
  return y / abs(y) * abs(x);
}

// Sign(x, y) for a y that is neither 0 nor NaN, without its division: y/|y|
// is then exactly 1 or -1, so the product is |x| or -|x| exactly (-0 for
// x = 0 and y < 0, as the product gives).
template <class T> T SignAwayFromZero(T x, T y) { return y > 0.0 ? T(abs(x)) : T(-abs(x)); }

// Step 1 of Zeroin alone: the precision value after one more call.
inline void AdvanceMachEps(double& machEps) {
  Real eps = machEps;
  do {
    eps = eps / 2.0;
  } while (1.0 + eps > 1.0);
  machEps = eps.v;
}

// Zeroin from step 3 on, for ends whose values are known already (fEndA =
// f(endA), fEndB = f(endB)), eps the precision value after step 1; once per
// iteration f. Returns b with |c - b| <= 4*eps*|b| + tol, or f(b) = 0. T = Real:
// an overflow in f or here stops the run (205), nothing here divides by 0.
// T = double: the same steps unchecked, for brackets where none can fault.
template <class T, class F>
[[gnu::always_inline]] inline T ZeroinFromEnds(T eps, T endA, T endB, T fEndA, T fEndB, T tol, F&& f) {
  T a = endA, b = endB;
  T fa = fEndA, fb = fEndB;
  T c{}, fc{}, d{}, e{}, tol1{}, xm{}, p{}, q{}, r{}, s{};

  for (;;) {
    // Begin a bracket.
    c = a;
    fc = fa;
    d = b - a;
    e = d;
    for (;;) {
      // Order: b is the better point.
      if (abs(fc) < abs(fb)) {
        a = b;
        b = c;
        c = a;
        fa = fb;
        fb = fc;
        fc = fa;
      }
      // Convergence test.
      tol1 = 2.0 * eps * abs(b) + 0.5 * tol;
      xm = (c - b) * 0.5;
      if (abs(xm) <= tol1) return b;
      if (fb == 0.0) return b;

      bool bisect = abs(e) < tol1 || abs(fa) <= abs(fb);
      if (!bisect) {
        if (a == c) {
          s = fb / fa;  // secant step
          p = 2.0 * xm * s;
          q = 1.0 - s;
        } else {
          q = fa / fc;  // inverse quadratic interpolation
          r = fb / fc;
          s = fb / fa;
          p = (2.0 * xm * q * (q - r) - (b - a) * (r - 1.0)) * s;
          q = (q - 1.0) * (r - 1.0) * (s - 1.0);
        }
        if (p > 0.0) q = -q;
        p = abs(p);
        if (2.0 * p < 3.0 * xm * q - abs(tol1 * q) && p < abs(0.5 * e * q)) {
          e = d;
          d = p / q;
        } else {
          bisect = true;
        }
      }
      if (bisect) {
        d = xm;
        e = d;
      }
      // Complete the step.
      a = b;
      fa = fb;
      if (abs(d) > tol1) {
        b = b + d;
      } else {
        b = b + SignAwayFromZero(tol1, xm);  // xm is not 0: |xm| > tol1 >= 0
      }
      fb = f(b);
      // Keep the bracket: on the contrapoint's side, start a new one. The
      // published test is fb * (fc / |fc|) > 0. Here fc is not 0 (after the
      // ordering |fc| >= |fb|, and fb was not 0), so fc / |fc| is exactly 1
      // or -1 and the product exactly fb or -fb, neither of which faults:
      // the test is whether fb is non-zero and of fc's sign.
      if (fc > 0.0 ? fb > 0.0 : fb < 0.0) break;
    }
  }
}

// A zero of f between endA and endB, where f(endA) and f(endB) have opposite
// signs or one is 0 (not checked). Advances machEps (step 1), evaluates
// f(endA), then f(endB), then once per iteration. Returns b with
// |c - b| <= 4*machEps*|b| + tol, or f(b) = 0.
// f takes a Real and returns a Real; an overflow in f or here stops the run.
template <class F>
Real Zeroin(double& machEps, Real endA, Real endB, Real tol, F&& f) {
  AdvanceMachEps(machEps);
  const Real fa = f(endA);
  const Real fb = f(endB);
  return ZeroinFromEnds<Real>(machEps, endA, endB, fa, fb, tol, f);
}

// Ten calls of AdvanceMachEps, in one product where the value allows it. A
// power of two at most 2^-52 (or 0) halves exactly once per call, as
// 1 + eps/2 rounds to 1; halving is exact down to 2^-1074, whose half rounds
// to 0 (a tie, to even) as every product below it does, so ten halvings are
// one product by 2^-10. Other values (1.0 at the start of a run) take one
// call first, which leaves 2^-53 after 1.0, and the rest in one product.
inline void AdvanceMachEpsTenTimes(double& machEps) {
  auto halvesOnce = [](double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const bool subnormal = (bits >> 52) == 0;
    return x == 0.0 || (x > 0.0 && x <= 0x1p-52 && (subnormal ? std::has_single_bit(fraction) : fraction == 0));
  };
  if (machEps == 0.0) return;  // as it is from a run's 1076th call on; 0 * 2^-10 is 0
  if (halvesOnce(machEps)) {
    machEps = machEps * 0x1p-10;
    return;
  }
  AdvanceMachEps(machEps);
  if (halvesOnce(machEps)) {
    machEps = machEps * 0x1p-9;
    return;
  }
  for (int call = 2; call <= 10; ++call) AdvanceMachEps(machEps);
}

}  // namespace cell
