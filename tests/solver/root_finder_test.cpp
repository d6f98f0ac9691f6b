// Brent's root finder and its persistent precision value.
#include "solver/root_finder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace cell {
namespace {

// A function with an evaluation counter.
struct Counted {
  double (*g)(double);
  // Read after Zeroin returns, so Zeroin has to call this very object and not a copy.
  int calls = 0;
  Real operator()(Real x) {
    ++calls;
    return g(x.v);
  }
};

double Linear(double x) { return 3.0 * x - 1.0; }
// Changes sign between 2 and 3: the values there are -1 and 16.
double Cubic(double x) { return x * x * x - 2.0 * x - 5.0; }
double ZeroAtOne(double x) { return x - 1.0; }
// Very uneven on [-1, 1]: about -2 at the left end and over 10^8 at the right, with the root near
// 0.035.
double Steep(double x) { return std::exp(20.0 * x) - 2.0; }

TEST(Sign, TransfersTheSignOfTheSecondArgument) {
  // A second argument of 0 gives 0 and not the magnitude, which sets Sign apart from
  // std::copysign.
  const double cases[][3] = {{5.0, 0.0, 0.0}, {5.0, -2.0, -5.0}, {-5.0, 2.0, 5.0}, {-5.0, -1e-300, -5.0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Sign<Real>(c[0], c[1]).v, c[2]);
    EXPECT_EQ(Sign<double>(c[0], c[1]), c[2]);
  }
}

// Away from y = 0 the form without a division gives Sign's bits, signed
// zeros, subnormals and huge magnitudes included.
TEST(Sign, WithoutTheDivisionTheSameBitsAwayFromZero) {
  const double xs[] = {0.0, -0.0, 5.0, -5.0, 0x1p-1074, -0x1p-1074, 1e-300, 1.7e308, -1.7e308, 0.5e-11};
  const double ys[] = {2.0, -2.0, 0x1p-1074, -0x1p-1074, 1e-300, -1e-300, 1.7e308, -1.7e308, 0.0065, -0.0065};
  for (double x : xs) {
    for (double y : ys) {
      // Bits are compared because 0.0 == -0.0 would hide a wrong sign on a zero.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(SignAwayFromZero<double>(x, y)),
                std::bit_cast<std::uint64_t>(Sign<double>(x, y)))
          << x << " " << y;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(SignAwayFromZero<Real>(x, y).v),
                std::bit_cast<std::uint64_t>(Sign<Real>(x, y).v))
          << x << " " << y;
    }
  }
}

TEST(Zeroin, ZeroAtAnEndAfterExactlyTwoEvaluations) {
  double machEps = 1.0;
  Counted f{ZeroAtOne};
  EXPECT_EQ(Zeroin(machEps, 1.0, 3.0, 1e-6, f).v, 1.0);
  // Both ends are evaluated even when the first is already the zero.
  EXPECT_EQ(f.calls, 2);
  Counted g{ZeroAtOne};
  EXPECT_EQ(Zeroin(machEps, -5.0, 1.0, 1e-6, g).v, 1.0);
  EXPECT_EQ(g.calls, 2);
}

TEST(Zeroin, LinearFunctionIsSolvedByTheFirstSecantStep) {
  double machEps = 1.0;
  Counted f{Linear};
  EXPECT_NEAR(Zeroin(machEps, 0.0, 1.0, 1e-3, f).v, 1.0 / 3.0, 1e-15);
  // Equal magnitudes at the ends: the first step is a bisection, exact too.
  Counted g{Linear};
  // The values at the ends are -1 and 1, and halving 2/3 is exact in binary, so equality can be
  // demanded here.
  EXPECT_EQ(Zeroin(machEps, 0.0, 2.0 / 3.0, 1e-3, g).v, 1.0 / 3.0);
}

TEST(Zeroin, ResultWithinToleranceEitherWayRound) {
  for (double tol : {1e-2, 1e-6, 1e-11}) {
    // Starts afresh for each tolerance, but the three calls below share it and each makes it
    // smaller.
    double machEps = 1.0;
    Counted f{Cubic};
    double x1 = Zeroin(machEps, 2.0, 3.0, tol, f).v;
    Counted g{Cubic};
    double x2 = Zeroin(machEps, 3.0, 2.0, tol, g).v;
    const double root = 2.0945514815423265;
    // The allowed error has a part relative to the size of x, which is at most 3 on this bracket,
    // besides the absolute tol.
    EXPECT_LE(std::fabs(x1 - root), 4 * machEps * 3 + tol);
    EXPECT_LE(std::fabs(x2 - root), 4 * machEps * 3 + tol);
    Counted h{Steep};
    double x3 = Zeroin(machEps, -1.0, 1.0, tol, h).v;
    EXPECT_LE(std::fabs(x3 - std::log(2.0) / 20.0), tol);
  }
}

TEST(Zeroin, MachEpsReachesDoublePrecisionThenHalvesOncePerCall) {
  double machEps = 1.0;
  Counted f{Linear};
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  // 2^-53 is the first power of two that leaves 1 unchanged when added to it, as the tie rounds to
  // even. Later calls start from there and halve once.
  EXPECT_EQ(machEps, std::ldexp(1.0, -53));
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  EXPECT_EQ(machEps, std::ldexp(1.0, -54));
  Zeroin(machEps, 0.0, 1.0, 1e-3, f);
  EXPECT_EQ(machEps, std::ldexp(1.0, -55));
}

TEST(AdvanceMachEps, GoesThroughTheSubnormalsToZeroAndStays) {
  double machEps = 1.0;
  int calls = 0;
  while (machEps != 0.0) {
    AdvanceMachEps(machEps);
    ++calls;
  }
  // One call reaches 2^-53, 1021 halvings lead to 2^-1074, and one more rounds to 0, which makes
  // 1023.
  EXPECT_EQ(calls, 1 + (1075 - 53));  // 2^-53 ... 2^-1074, then 0
  AdvanceMachEps(machEps);
  EXPECT_EQ(machEps, 0.0);
}

// Every value machEps can take: 1.0, each power of two from 2^-53 down to
// 2^-1074, and 0; and a few it cannot, which take the calls one by one.
TEST(AdvanceMachEps, TenTimesInOneGoAsTenCalls) {
  // Among the subnormals halving can round: 3 * 2^-1074 goes to 2, then 1, then 0 units of
  // 2^-1074. A shortcut for ten calls must end on the same bits.
  std::vector<double> values = {1.0, 0.0, 0.75, 3.0, 0x1p-51, 0x1.8p-60, 3 * 0x1p-1074, 0x1.8p-1040, 1e300};
  // Powers from 2^-1 to 2^-52 are included although a run jumps over them from 1.0.
  for (int k = 0; k <= 1074; ++k) values.push_back(std::ldexp(1.0, -k));
  for (double start : values) {
    double tenCalls = start;
    for (int call = 0; call < 10; ++call) AdvanceMachEps(tenCalls);
    double inOneGo = start;
    AdvanceMachEpsTenTimes(inOneGo);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(inOneGo), std::bit_cast<std::uint64_t>(tenCalls)) << start;
  }
}

TEST(Zeroin, WithMachEpsZeroTheToleranceAloneDecides) {
  double machEps = 0.0;
  Counted f{Cubic};
  double x = Zeroin(machEps, 2.0, 3.0, 1e-11, f).v;
  // No allowance for machEps is needed in this bound, unlike the one for the cubic above.
  EXPECT_LE(std::fabs(x - 2.0945514815423265), 1e-11);
  EXPECT_EQ(machEps, 0.0);
}

}  // namespace
}  // namespace cell
