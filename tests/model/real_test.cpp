// Checked arithmetic: faults are found where they arise, the first one in
// left-to-right order wins, and no inf or NaN is ever stored.
#include "model/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/faults.h"

namespace cell {
namespace {

// An expression is checked when it becomes a Real.
int FaultOf(auto&& compute) {
  return testing::FaultOf([&] { return Real(compute()); });
}

const Real zero = 0.0, one = 1.0, big = 1e300, tiny = 1e-300, minusOne = -1.0;

TEST(CheckedReal, EachOperationReportsItsFault) {
  EXPECT_EQ(FaultOf([] { return one / zero; }), kDivisionByZero);
  EXPECT_EQ(FaultOf([] { return zero / zero; }), kDivisionByZero);
  EXPECT_EQ(FaultOf([] { return big * big; }), kOverflow);
  EXPECT_EQ(FaultOf([] { return -big * big; }), kOverflow);
  EXPECT_EQ(FaultOf([] { return big / tiny; }), kOverflow);
  EXPECT_EQ(FaultOf([] { return Real(1.7e308) + Real(1.7e308); }), kOverflow);
  EXPECT_EQ(FaultOf([] { return exp(Real(710.0)); }), kOverflow);
  EXPECT_EQ(FaultOf([] { return ln(zero); }), kInvalidOperation);
  EXPECT_EQ(FaultOf([] { return ln(minusOne); }), kInvalidOperation);
}

TEST(CheckedReal, ResultsTooSmallBecomeZeroWithoutFault) {
  EXPECT_EQ(FaultOf([] { return tiny * tiny; }), 0);
  EXPECT_EQ(Real(tiny * tiny).v, 0.0);
  EXPECT_EQ(Real(exp(Real(-1000.0))).v, 0.0);
}

TEST(CheckedReal, FirstFaultInLeftToRightOrderWins) {
  EXPECT_EQ(FaultOf([] { return big * big + one / zero; }), kOverflow);
  EXPECT_EQ(FaultOf([] { return one / zero + big * big; }), kDivisionByZero);
  EXPECT_EQ(FaultOf([] { return ln(zero) - one / zero; }), kInvalidOperation);
  // An operand's own fault comes before the fault of the operation on it.
  EXPECT_EQ(FaultOf([] { return (big * big) / zero; }), kOverflow);
  EXPECT_EQ(FaultOf([] { return one / (zero / zero); }), kDivisionByZero);
}

TEST(CheckedReal, ComparisonRaisesAPendingFault) {
  EXPECT_THROW((void)(one / zero < one), Fault);
  EXPECT_TRUE(one < big);
}

TEST(CheckedReal, FaultLocationNamesTheCheck) {
  SourceLocation first{}, second{};
  try { Real r = one / zero; (void)r; } catch (const Fault& f) { first = f.where; }
  try { Real r = big * big; (void)r; } catch (const Fault& f) { second = f.where; }
  EXPECT_NE(first.file, nullptr);
  EXPECT_NE(first.line, second.line);
}

}  // namespace
}  // namespace cell
