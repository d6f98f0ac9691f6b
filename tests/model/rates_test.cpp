// Pathway terms, net inflows and rates of change.
#include "model/rates.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "../support/faults.h"
#include "../support/test_states.h"
#include "model/current_balance.h"
#include "model/pathways.h"

namespace cell {
namespace {

using testing::TypicalCell;

// Each test copies a typical cell, sets a potential, switches off or alters some parameters and
// checks identities that must then hold: charge balance, cancelling gradients, conserved sums,
// limits and fault codes. ComputeNetInflows returns its result, while ComputeRates writes the
// rates and AV, VA and z back into the state it is given. FaultOf turns a thrown fault into its
// code, with 0 for none. The last test runs each pathway term in checked and in plain arithmetic
// and compares the two.
ModelState AtPotential(ModelState s, double U) {
  s.U = U;
  return s;
}

TEST(NetInflows, ChargeBalancesWhereCurrentBalanceIsZero) {
  // The root of CurrentBalance by bisection, to the last bit.
  ModelState s = TypicalCell();
  // The two ends must enclose the root, with the balance negative at lo, because the loop keeps
  // that side in lo.
  double lo = -6.5, hi = 0.2;
  // 200 halvings of an interval 6.7 wide are more than a double can resolve. Once lo and hi are
  // neighbouring doubles, mid rounds to one of them and further passes change nothing.
  for (int i = 0; i < 200; ++i) {
    double mid = 0.5 * (lo + hi);
    (CurrentBalance(s, mid).v < 0.0 ? lo : hi) = mid;
  }
  s.U = lo;
  NetInflows j = ComputeNetInflows(s);
  // Chloride carries a negative charge, so its inflow is subtracted. The tolerance is needed
  // because lo is only the double next to the root.
  EXPECT_NEAR(j.Jna.v + j.Jk.v + j.Jl.v - j.Jcl.v, 0.0, 1e-12);
  // Away from the root the charge does not balance.
  s.U = lo + 0.1;
  j = ComputeNetInflows(s);
  EXPECT_GT(std::fabs(j.Jna.v + j.Jk.v + j.Jl.v - j.Jcl.v), 1e-3);
}

TEST(ComputeRates, NoTransportNoChangeButBalanceRecomputed) {
  ModelState s = AtPotential(TypicalCell(), -1.5);
  s.pna = s.pk = s.pl = s.pcl = s.alpha = s.beta = 0.0;
  s.inc = s.ikc = s.ilc = s.inkcc = s.ilkcc = s.kp = 0.0;
  // Cleared first, so that the comparison with the working cell below can only succeed if
  // ComputeRates fills them in again.
  s.AV = s.VA = s.z = 0.0;
  ComputeRates(s);
  for (Real rate : {s.prna, s.prk, s.prl, s.prcl}) EXPECT_EQ(rate.v, 0.0);
  // The same volume and charge as with every transport at work.
  ModelState working = AtPotential(TypicalCell(), -1.5);
  ComputeRates(working);
  EXPECT_EQ(s.AV.v, working.AV.v);
  EXPECT_EQ(s.VA.v, working.VA.v);
  EXPECT_EQ(s.z.v, working.z.v);
}

TEST(Pathways, CotransportAndExchangeVanishWhenInsideEqualsOutside) {
  ModelState s = TypicalCell();
  s.na = s.na0;
  s.k = s.k0;
  s.l = s.l0;
  s.cl = s.cl0;
  // No tolerance: the inside and outside parts of a term must round alike for their difference to
  // be exactly 0.
  for (Real term : {NC(s), KC(s), LC(s), NKCC(s), LKCC(s), LN(s)}) EXPECT_EQ(term.v, 0.0);
}

TEST(ComputeRates, RatesAddUpToTheNetInflowLessTheWaterShare) {
  ModelState s = AtPotential(TypicalCell(), -1.5);
  const NetInflows j = ComputeNetInflows(s);
  ComputeRates(s);
  // The external concentrations, 311 in all. Chloride counts positively in the total below, unlike
  // in the charge balance, because particles are counted here.
  const double extOsm = 140 + 5.8 + 116 + 1.0 + 48.2;
  const double total = j.Jna.v + j.Jk.v + j.Jl.v + j.Jcl.v;
  // Each rate is its inflow less the ion's share x / extOsm of the total, as checked for sodium
  // below. Summed, this gives total * (1 - (na + k + l + cl) / extOsm), which equals total * AV /
  // extOsm when AV is extOsm less the internal ions.
  EXPECT_NEAR(s.prna.v + s.prk.v + s.prl.v + s.prcl.v, total * s.AV.v / extOsm, 1e-12);
  EXPECT_NEAR(s.prna.v, j.Jna.v - s.na.v / extOsm * total, 1e-12);
}

TEST(ComputeRates, SodiumPumpBringsInOneOverGammaPotassium) {
  ModelState s = AtPotential(TypicalCell(), -1.5);
  // Only the beta pump is left running: sodium changes by -0.039 * 38 = -1.482, and potassium by
  // 1.482 / 1.5 = 0.988 the other way.
  s.pna = s.pk = s.pl = s.pcl = s.alpha = 0.0;
  s.inc = s.ikc = s.ilc = s.inkcc = s.ilkcc = s.kp = 0.0;
  const NetInflows j = ComputeNetInflows(s);
  EXPECT_EQ(j.Jna.v, -0.039 * 38);
  EXPECT_DOUBLE_EQ(j.Jk.v, -j.Jna.v / 1.5);
  EXPECT_EQ(j.Jl.v, 0.0);
  EXPECT_EQ(j.Jcl.v, 0.0);
}

TEST(ComputeRates, CotransportersWorkInALithiumFreeMedium) {
  ModelState s = AtPotential(TypicalCell(), -1.5);
  s.l0 = 0.0;
  ModelState without = s;
  // Inflows that differ from this copy show that the two terms reach the sodium inflow, and are
  // not merely nonzero by themselves.
  without.inc = without.inkcc = 0.0;
  EXPECT_NE(NC(s).v, 0.0);
  EXPECT_NE(NKCC(s).v, 0.0);
  EXPECT_NE(ComputeNetInflows(s).Jna.v, ComputeNetInflows(without).Jna.v);
}

TEST(ComputeRates, ChannelsTakeTheirLimitWhereExpURoundsToOne) {
  // Doubles near 1 are at least 1.1e-16 apart, so e^U is exactly 1 for all three values. The
  // channel formula would then divide by 1 - e^U = 0.
  for (double U : {0.0, 1e-17, -1e-17}) {
    ModelState s = AtPotential(TypicalCell(), U);
    const ChannelFactors f = ChannelFactorsAt(s.U);
    ASSERT_TRUE(f.atLimit) << U;
    // The limit is permeability times concentration difference, here 0.00382 * 102 = 0.38964.
    EXPECT_EQ(ChannelNa(s, f).v, 0.00382 * (140.0 - 38.0));
    EXPECT_EQ(ChannelCl(s, f).v, 0.0227 * (116.0 - 48.0));
    EXPECT_NO_THROW(ComputeRates(s));
  }
  // Close to the limit the formula and the limit agree.
  ModelState s = AtPotential(TypicalCell(), 1e-9);
  // At 1e-9 the rounding of e^U leaves a relative error of about 1e-7 in 1 - e^U, or some 4e-8 in
  // the term, which the tolerance of 1e-6 covers.
  ASSERT_FALSE(ChannelFactorsAt(s.U).atLimit);
  EXPECT_NEAR(ChannelNa(s, ChannelFactorsAt(s.U)).v, 0.00382 * (140.0 - 38.0), 1e-6);
}

TEST(ComputeRates, ZeroDivisorsStopTheRun) {
  ModelState s = AtPotential(TypicalCell(), -1.5);
  s.gamma = 0.0;
  EXPECT_EQ(testing::FaultOf([&] { ComputeRates(s); }), kDivisionByZero);
  // Starts from a fresh state, since the zero gamma would otherwise raise the same code and hide
  // whether the second divisor is detected.
  s = AtPotential(TypicalCell(), -1.5);
  s.k0 = 6.0;  // external 140 + 6 + 116 + 1 + 0 = internal 38 + 158 + 1 + 66
  s.B0 = 0.0;
  s.l = 1.0;
  s.cl = 66.0;
  // Both sums are 263, and whole numbers of this size are exact in doubles, so their difference is
  // exactly 0 and not merely small.
  EXPECT_EQ(testing::FaultOf([&] { ComputeRates(s); }), kDivisionByZero);
}


// Every pathway term in checked Reals (as the report takes them, from the
// state) and in plain doubles from the run's constants: the same bits, or a
// value that is not finite exactly where the checked term faults.
TEST(Pathways, CheckedAndPlainTermsAreOneDefinition) {
  struct Case {
    const char* name;
    double U;
    void (*change)(ModelState&);
  };
  // In the last case k0 * cl0 would be 1e320, beyond the largest double of about 1.8e308.
  const Case cases[] = {
      {"typical", -1.55, [](ModelState&) {}},
      {"at the limit e^U = 1", 1e-17, [](ModelState&) {}},
      {"cotransport overflows", -1.55, [](ModelState& s) { s.na = 1e200; }},
      {"products of parameters overflow", 0.1, [](ModelState& s) { s.cl0 = 1e160; s.k0 = 1e160; }},
  };
  using Checked = Real (*)(const ModelState&);
  using Plain = double (*)(const CellInputs<double>&, const ChannelFactorsIn<double>&);
  // Pairs the two forms of one term. The lambdas capture nothing, so they convert to plain
  // function pointers, and they give terms with and without channel factors one signature.
  struct Term {
    const char* name;
    Checked checked;
    Plain plain;
  };
  using F = ChannelFactorsIn<double>;
  const Term terms[] = {
      {"NC", [](const ModelState& s) { return NC(s); }, [](const CellInputs<double>& c, const F&) { return NC(c); }},
      {"KC", [](const ModelState& s) { return KC(s); }, [](const CellInputs<double>& c, const F&) { return KC(c); }},
      {"LC", [](const ModelState& s) { return LC(s); }, [](const CellInputs<double>& c, const F&) { return LC(c); }},
      {"NKCC", [](const ModelState& s) { return NKCC(s); }, [](const CellInputs<double>& c, const F&) { return NKCC(c); }},
      {"LKCC", [](const ModelState& s) { return LKCC(s); }, [](const CellInputs<double>& c, const F&) { return LKCC(c); }},
      {"LN", [](const ModelState& s) { return LN(s); }, [](const CellInputs<double>& c, const F&) { return LN(c); }},
      {"PumpNaKIn", [](const ModelState& s) { return PumpNaKIn(s); },
       [](const CellInputs<double>& c, const F&) { return PumpNaKIn(c); }},
      {"PumpLiKIn", [](const ModelState& s) { return PumpLiKIn(s); },
       [](const CellInputs<double>& c, const F&) { return PumpLiKIn(c); }},
      {"ChannelNa", [](const ModelState& s) { return ChannelNa(s, ChannelFactorsAt(s.U)); },
       [](const CellInputs<double>& c, const F& f) { return ChannelNa(c, f); }},
      {"ChannelCl", [](const ModelState& s) { return ChannelCl(s, ChannelFactorsAt(s.U)); },
       [](const CellInputs<double>& c, const F& f) { return ChannelCl(c, f); }},
  };
  int faults = 0;
  for (const Case& c : cases) {
    ModelState s = AtPotential(TypicalCell(), c.U);
    c.change(s);
    // Taken after the change, so that the precomputed products belong to the altered parameters.
    const StepConstants constants = StepConstantsOf(s);
    const CellContents<double> in = CellContentsOf<double>(s);
    const CellInputs<double> plain{constants.parameters, in, constants.products};
    const F f = ChannelFactorsAt(s.U.v);
    for (const Term& t : terms) {
      SCOPED_TRACE(std::string(c.name) + ": " + t.name);
      const double value = t.plain(plain, f);
      // The checked term is evaluated once for its fault and, if there is none, again for its
      // value. The plain one does not throw, but carries inf or NaN through to the result.
      if (testing::FaultOf([&] { t.checked(s); }) != 0) {
        ++faults;
        EXPECT_FALSE(std::isfinite(value));
      } else {
        // Comparing bits also tells 0.0 from -0.0, which a comparison of doubles would accept as
        // equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(t.checked(s).v));
      }
    }
  }
  // Guards against cases that no longer overflow, which would leave the fault branch untested
  // without any failure.
  EXPECT_GE(faults, 3);
}

}  // namespace
}  // namespace cell
