// Ten root-finder runs on the scan's bracket.
#include "solver/potential_solver.h"

#include <gtest/gtest.h>

#include "../support/test_states.h"
#include "model/current_balance.h"
#include "solver/scan_bracket.h"

namespace cell {
namespace {

// A typical cell already scanned, so that unach and ukon enclose a root before SolvePotential is
// called.
struct Bracketed {
  ModelState s = testing::TypicalCell();
  RootFinderState rf;
  Bracketed() {
    s.unach = -6.5;
    EXPECT_EQ(ScanBracket(s, rf), ScanOutcome::kBracketed);
  }
};

TEST(SolvePotential, LeavesTheBracketAndFindsTheRootInside) {
  Bracketed b;
  const double unach = b.s.unach.v, ukon = b.s.ukon.v;
  SolvePotential(b.s, b.rf);
  EXPECT_EQ(b.s.unach.v, unach);
  EXPECT_EQ(b.s.ukon.v, ukon);
  EXPECT_GE(b.s.U.v, unach);
  EXPECT_LE(b.s.U.v, ukon);
  EXPECT_NEAR(CurrentBalance(b.s, b.s.U).v, 0.0, 1e-12);
}

TEST(SolvePotential, EqualsOneTenthToleranceRunWithTheSameMachEps) {
  Bracketed b;
  // Copied before the solve, which advances machEps in b.rf.
  RootFinderState single = b.rf;
  SolvePotential(b.s, b.rf);

  // Nine advances stand in for the first nine runs; Zeroin below makes the tenth advance itself.
  for (int run = 0; run < 9; ++run) AdvanceMachEps(single.machEps);
  Real tol = 0.1;
  // Reaches about 1e-11 by repeated multiplication, since a literal could differ in the last bit
  // and the roots are compared exactly.
  for (int run = 0; run < 10; ++run) tol = tol * 0.1;
  const ModelState& s = b.s;
  const Real U = Zeroin(single.machEps, s.unach, s.ukon, tol, [&](Real u) { return CurrentBalance(s, u); });
  EXPECT_EQ(U.v, b.s.U.v);
  EXPECT_EQ(single.machEps, b.rf.machEps);
}

TEST(SolvePotential, AdvancesMachEpsTenTimes) {
  Bracketed b;
  SolvePotential(b.s, b.rf);
  // The first run takes 1.0 to 2^-53, and nine halvings then give 2^-62.
  EXPECT_EQ(b.rf.machEps, std::ldexp(1.0, -62));
}

TEST(SolvePotential, IdenticalOnceMachEpsIsZero) {
  Bracketed b;
  b.rf.machEps = 0.0;
  SolvePotential(b.s, b.rf);
  const double first = b.s.U.v;
  SolvePotential(b.s, b.rf);
  EXPECT_EQ(b.s.U.v, first);
}

}  // namespace
}  // namespace cell
