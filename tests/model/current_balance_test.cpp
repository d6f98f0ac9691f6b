// The zero-current function.
#include "model/current_balance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../support/faults.h"
#include "../support/test_states.h"

namespace cell {
namespace {

using testing::TypicalCell;

int FaultOf(const ModelState& s, double u) {
  return testing::FaultOf([&] { return CurrentBalance(s, u); });
}

TEST(CurrentBalance, WithPumpsOffItsZeroIsTheGhkVoltage) {
  for (bool gammaOne : {false, true}) {
    ModelState s = TypicalCell();
    if (gammaOne) {
      s.gamma = 1.0;
    } else {
      s.alpha = 0.0;
      s.beta = 0.0;
    }
    const double inward = s.pcl.v * s.cl.v + s.pk.v * s.k0.v + s.pna.v * s.na0.v + s.pl.v * s.l0.v;
    const double outward = s.pcl.v * s.cl0.v + s.pk.v * s.k.v + s.pna.v * s.na.v + s.pl.v * s.l.v;
    const double ghk = std::log(inward / outward);
    EXPECT_NEAR(CurrentBalance(s, ghk).v, 0.0, 1e-15);
    EXPECT_LT(CurrentBalance(s, ghk - 1e-6).v, 0.0);
    EXPECT_GT(CurrentBalance(s, ghk + 1e-6).v, 0.0);
  }
}

TEST(CurrentBalance, PumpsAloneGiveNoZero) {
  ModelState s = TypicalCell();
  s.pna = s.pk = s.pl = s.pcl = 0.0;
  for (double u : {-6.5, -1.0, -1e-9, 1e-9, 0.2}) EXPECT_GT(CurrentBalance(s, u).v, 0.0) << u;
}

TEST(CurrentBalance, TendsToMinusTheInwardSumFarBelowZero) {
  ModelState s = TypicalCell();
  const double inward = s.pcl.v * s.cl.v + s.pk.v * s.k0.v + s.pna.v * s.na0.v + s.pl.v * s.l0.v;
  EXPECT_NEAR(CurrentBalance(s, -40.0).v, -inward, 0.01 * inward);
}

TEST(CurrentBalance, IsStrictlyIncreasingForAPhysicalCell) {
  ModelState s = TypicalCell();
  double previous = CurrentBalance(s, -6.5).v;
  for (double u = -6.5 + 0.013; u < 0.2; u += 0.013) {
    double value = CurrentBalance(s, u).v;
    EXPECT_GT(value, previous) << u;
    previous = value;
  }
}

TEST(CurrentBalance, TakesItsLimitAtZero) {
  // Continuous there: the neighbours differ by little.
  const ModelState s = TypicalCell();
  const double atZero = CurrentBalance(s, 0.0).v;
  EXPECT_NEAR(CurrentBalance(s, 1e-9).v, atZero, 1e-6);
  EXPECT_NEAR(CurrentBalance(s, -1e-9).v, atZero, 1e-6);
}

TEST(CurrentBalance, Faults) {
  ModelState s = TypicalCell();
  s.gamma = 0.0;
  EXPECT_EQ(FaultOf(s, -6.5), kDivisionByZero);
  EXPECT_EQ(FaultOf(s, 0.0), kDivisionByZero);
  s = TypicalCell();
  s.pk = 1e300;
  s.k0 = 1e300;
  EXPECT_EQ(FaultOf(s, -1.0), kOverflow);
}

}  // namespace
}  // namespace cell
