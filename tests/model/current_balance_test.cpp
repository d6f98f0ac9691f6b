// The zero-current function.
#include "model/current_balance.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

#include "../support/faults.h"
#include "../support/test_states.h"

namespace cell {
namespace {

using testing::TypicalCell;

// Returns the fault code raised at u, or 0 when CurrentBalance returns normally.
int FaultOf(const ModelState& s, double u) {
  return testing::FaultOf([&] { return CurrentBalance(s, u); });
}

TEST(CurrentBalance, WithPumpsOffItsZeroIsTheGhkVoltage) {
  // Two ways to take the pumps out of the balance: gamma = 1 with the pumps still running, or both
  // pump rates at 0. Each must give the same closed formula.
  for (bool gammaOne : {false, true}) {
    ModelState s = TypicalCell();
    if (gammaOne) {
      s.gamma = 1.0;
    } else {
      s.alpha = 0.0;
      s.beta = 0.0;
    }
    // Chloride carries negative charge, so its inside concentration stands with the outside
    // concentrations of the cations, and the other way round in the next sum.
    const double inward = s.pcl.v * s.cl.v + s.pk.v * s.k0.v + s.pna.v * s.na0.v + s.pl.v * s.l0.v;
    const double outward = s.pcl.v * s.cl0.v + s.pk.v * s.k.v + s.pna.v * s.na.v + s.pl.v * s.l.v;
    const double ghk = std::log(inward / outward);
    EXPECT_NEAR(CurrentBalance(s, ghk).v, 0.0, 1e-15);
    // The sign change from below to above fixes the direction of the function as well as the place
    // of its zero.
    EXPECT_LT(CurrentBalance(s, ghk - 1e-6).v, 0.0);
    EXPECT_GT(CurrentBalance(s, ghk + 1e-6).v, 0.0);
  }
}

TEST(CurrentBalance, PumpsAloneGiveNoZero) {
  ModelState s = TypicalCell();
  s.pna = s.pk = s.pl = s.pcl = 0.0;
  // The function stays positive on both sides of 0, so without channels there is no potential for
  // a search to find.
  for (double u : {-6.5, -1.0, -1e-9, 1e-9, 0.2}) EXPECT_GT(CurrentBalance(s, u).v, 0.0) << u;
}

TEST(CurrentBalance, TendsToMinusTheInwardSumFarBelowZero) {
  ModelState s = TypicalCell();
  const double inward = s.pcl.v * s.cl.v + s.pk.v * s.k0.v + s.pna.v * s.na0.v + s.pl.v * s.l0.v;
  // At u = -40, e^u is about 4e-18, so terms multiplied by it have vanished. The tolerance of one
  // percent covers what is left besides the inward sum.
  EXPECT_NEAR(CurrentBalance(s, -40.0).v, -inward, 0.01 * inward);
}

TEST(CurrentBalance, IsStrictlyIncreasingForAPhysicalCell) {
  ModelState s = TypicalCell();
  double previous = CurrentBalance(s, -6.5).v;
  // About 515 steps from -6.5 to 0.2. A strictly increasing function has at most one zero in that
  // range.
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
  // Checked at u = 0 too, since the limit there must fault in the same way as the ordinary
  // formula.
  EXPECT_EQ(FaultOf(s, -6.5), kDivisionByZero);
  EXPECT_EQ(FaultOf(s, 0.0), kDivisionByZero);
  s = TypicalCell();
  s.pk = 1e300;
  s.k0 = 1e300;
  // The product pk * k0 would be 1e600, far above the largest double of about 1.8e308.
  EXPECT_EQ(FaultOf(s, -1.0), kOverflow);
}

// The typical cell with a named change, for the tables of states below.
struct CellChange {
  const char* name;
  // A plain function pointer is enough because the lambdas in the tables capture nothing.
  void (*change)(ModelState&);

  ModelState Cell() const {
    ModelState s = TypicalCell();
    change(s);
    return s;
  }
};

// The plain form from the state's terms against CurrentBalance, bit for bit,
// at potentials across the scan range (and at e^u = 1), on states whose
// values are ordinary, subnormal or overflow: the same double, or a value
// that is not finite exactly where CurrentBalance faults.
TEST(CurrentBalanceFromTerms, AgreesWithCurrentBalanceBitForBit) {
  const CellChange cases[] = {
      {"typical", [](ModelState&) {}},
      {"subnormal values", [](ModelState& s) {
         // Values below about 2.2e-308 are subnormal and hold fewer digits, so a different order
         // of operations would show in the last bits.
         s.pna = 1e-320; s.pk = 1e-320; s.pl = 0.0; s.pcl = 1e-320; s.beta = 1e-321; s.alpha = 0.0;
       }},
      {"channel sum overflows", [](ModelState& s) { s.pk = 1e300; s.k = 1e10; }},
      {"pump term overflows near 0", [](ModelState& s) { s.beta = 1e300; s.na = 1e7; }},
      {"product overflows after e^u", [](ModelState& s) { s.pk = 1.6e308; s.k = 1.0; s.k0 = 0.0; }},
  };
  // At -1e-300 and 1e-17, e^u rounds to exactly 1 although u is not 0.
  const double potentials[] = {-6.5, -3.2, -0.013, -1e-300, 1e-17, 0.013, 0.2, 0.1999};
  int faults = 0;
  for (const CellChange& c : cases) {
    const ModelState s = c.Cell();
    const CurrentBalanceTerms terms = CurrentBalanceTermsOf(s, StepConstantsOf(s));
    for (double u : potentials) {
      SCOPED_TRACE(std::string(c.name) + " at u = " + std::to_string(u));
      // The plain form takes e^u from its caller and reports trouble only through a result that is
      // not finite.
      const double plain = CurrentBalanceFromTerms(terms, u, std::exp(u));
      if (FaultOf(s, u) != 0) {
        ++faults;
        EXPECT_FALSE(std::isfinite(plain));
      } else {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(plain), std::bit_cast<std::uint64_t>(CurrentBalance(s, u).v));
      }
    }
  }
  // Makes sure that the overflowing states did fault, so that the branch for values that are not
  // finite was tested.
  EXPECT_GT(faults, 3);
}

// The fast search's lower bound of f starts from the smallest positive
// channel product of two parameters in each sum, formed once per run.
TEST(StepConstants, HoldTheSmallestPositiveChannelProductOfEachSum) {
  const CellChange cases[] = {
      {"typical", [](ModelState&) {}},
      {"pk*k0 the smallest", [](ModelState& s) { s.pk = 1e-12; }},
      {"some external concentrations 0", [](ModelState& s) { s.k0 = 0.0; s.na0 = 0.0; s.cl0 = 0.0; }},
      {"no channel at all", [](ModelState& s) { s.pna = 0.0; s.pk = 0.0; s.pl = 0.0; s.pcl = 0.0; }},
      {"subnormal products", [](ModelState& s) { s.pl = 1e-320; s.pcl = 4.9e-324; }},
      {"a product underflows to 0", [](ModelState& s) { s.pna = 1e-320; s.na0 = 1e-10; }},
  };
  // Gives infinity when no product is positive, as in the case without channels. Zeros are
  // skipped, including a product such as 1e-320 * 1e-10 that underflows.
  auto smallestPositive = [](std::initializer_list<double> products) {
    double low = std::numeric_limits<double>::infinity();
    for (double x : products) {
      if (x > 0.0 && x < low) low = x;
    }
    return low;
  };
  for (const CellChange& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelState s = c.Cell();
    const StepConstants constants = StepConstantsOf(s);
    // Only pcl * cl0 is formed from two parameters in this sum. The other products contain k, na
    // or l, which change during a run; pcl * cl is left out of the next sum for the same reason.
    EXPECT_EQ(constants.lowExpTerm, smallestPositive({s.pcl.v * s.cl0.v}));
    EXPECT_EQ(constants.lowPlainTerm, smallestPositive({s.pk.v * s.k0.v, s.pna.v * s.na0.v, s.pl.v * s.l0.v}));
  }
}

}  // namespace
}  // namespace cell
