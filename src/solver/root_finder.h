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

// |x| when y > 0, -|x| when y < 0, 0 when y = 0.
inline Real Sign(Real x, Real y) {
  if (y == 0.0) return 0.0;
  return y / abs(y) * abs(x);
}

// Step 1 of Zeroin alone: the precision value after one more call.
inline void AdvanceMachEps(double& machEps) {
  Real eps = machEps;
  do {
    eps = eps / 2.0;
  } while (1.0 + eps > 1.0);
  machEps = eps.v;
}

// Zeroin from step 3 on, for ends whose values are known already: fEndA =
// f(endA), fEndB = f(endB); eps is the precision value of this call (after
// step 1). Evaluates f once per iteration. Returns b with
// |c - b| <= 4*eps*|b| + tol, or f(b) = 0. An overflow in f or here stops the
// run (205); nothing here divides by zero.
template <class F>
Real ZeroinFromEnds(Real eps, Real endA, Real endB, Real fEndA, Real fEndB, Real tol, F&& f) {
  Real a = endA, b = endB;
  Real fa = fEndA, fb = fEndB;
  Real c, fc, d, e, tol1, xm, p, q, r, s;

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
        b = b + Sign(tol1, xm);
      }
      fb = f(b);
      // Keep the bracket: on the contrapoint's side, start a new one.
      if (fb * (fc / abs(fc)) > 0.0) break;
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
  return ZeroinFromEnds(machEps, endA, endB, fa, fb, tol, f);
}

}  // namespace cell
