// The model's formulas with automatic differentiation: the net inflows, the
// rates and the zero-current function instantiated with Ceres' Jet give the
// plain doubles' values (to rounding: a Jet divides by multiplying with the
// reciprocal), and derivatives by the internal
// concentrations and the potential that agree with central differences of
// the plain formulas.
#include <ceres/jet.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "../support/test_states.h"
#include "model/current_balance.h"
#include "model/rates.h"

namespace cell {
namespace {

constexpr int kVariables = 5;  // na, k, l, cl, U
using Jet = ceres::Jet<double, kVariables>;
using Point = std::array<double, kVariables>;

// The quantities compared: the four net inflows, the four rates and f(U).
constexpr int kOutputs = 9;
const char* const kOutputNames[kOutputs] = {"Jna", "Jk", "Jl", "Jcl", "prna", "prk", "prl", "prcl", "f"};

template <class T> std::array<T, kOutputs> Outputs(const ModelState& s, const std::array<T, kVariables>& at) {
  const CellParameters<T> par = CellParametersOf<T>(s);
  const ParameterProducts<T> pre = ParameterProductsOf(par);
  const CellContents<T> in{at[0], at[1], at[2], at[3], T(s.A.v)};
  const CellInputs<T> c{par, in, pre};
  const T U = at[4];
  const ChannelFactorsIn<T> f = ChannelFactorsAt(U);
  const NetInflowsIn<T> j = NetInflowsOf(c, f);
  RateValuesIn<T> r{};
  EXPECT_TRUE(FormRates(c, f, r));
  return {j.Jna, j.Jk, j.Jl, j.Jcl, r.prna, r.prk, r.prl, r.prcl, ZeroCurrent(c, U)};
}

TEST(ModelWithJets, ValuesAreThePlainOnesAndDerivativesAgreeWithDifferences) {
  struct Case {
    const char* name;
    Point at;  // na, k, l, cl, U
  };
  const Case cases[] = {
      {"near the resting potential", {38.0, 158.0, 0.5, 48.0, -1.55}},
      {"depolarised, little lithium", {20.0, 120.0, 1e-3, 30.0, -0.3}},
      {"above zero", {60.0, 100.0, 2.0, 70.0, 0.15}},
  };
  const ModelState s = testing::TypicalCell();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<Jet, kVariables> at;
    for (int i = 0; i < kVariables; ++i) at[i] = Jet(c.at[i], i);
    const std::array<Jet, kOutputs> jets = Outputs<Jet>(s, at);
    const std::array<double, kOutputs> plain = Outputs<double>(s, c.at);
    for (int o = 0; o < kOutputs; ++o) {
      SCOPED_TRACE(kOutputNames[o]);
      EXPECT_NEAR(jets[o].a, plain[o], 1e-14 * std::fabs(plain[o]));
      for (int i = 0; i < kVariables; ++i) {
        const double h = 1e-6 * std::max(1.0, std::fabs(c.at[i]));
        Point up = c.at, down = c.at;
        up[i] += h;
        down[i] -= h;
        const double difference = (Outputs<double>(s, up)[o] - Outputs<double>(s, down)[o]) / (2.0 * h);
        const double derivative = jets[o].v[i];
        EXPECT_NEAR(derivative, difference, 1e-6 * std::max(1.0, std::fabs(difference))) << "by variable " << i;
      }
    }
  }
}

// Closed forms: with only a potassium channel f(u) = pk*k*e^u - pk*k0, so
// df/du = pk*k*e^u and df/dk = pk*e^u; the potassium net inflow of the
// channel is pk*u*(e^u*k - k0)/(1 - e^u).
TEST(ModelWithJets, PotassiumChannelAloneHasItsClosedFormDerivatives) {
  const ModelState s = testing::PotassiumOnly(150.0, 5.0);
  const double u = -1.2;
  const Jet U(u, 4);
  const CellParameters<Jet> par = CellParametersOf<Jet>(s);
  const ParameterProducts<Jet> pre = ParameterProductsOf(par);
  const CellContents<Jet> in{Jet(0.0, 0), Jet(150.0, 1), Jet(0.0, 2), Jet(0.0, 3), Jet(1.0)};
  const CellInputs<Jet> c{par, in, pre};
  const Jet f = ZeroCurrent(c, U);
  EXPECT_NEAR(f.v[4], 150.0 * std::exp(u), 1e-12);
  EXPECT_NEAR(f.v[1], std::exp(u), 1e-15);
  const Jet jk = NetInflowsOf(c, ChannelFactorsAt(U)).Jk;
  const double e = std::exp(u), d = 1.0 - e;
  EXPECT_NEAR(jk.v[1], u * e / d, 1e-12);                                              // by k
  EXPECT_NEAR(jk.v[4], ((e * 150.0 - 5.0) + u * e * 150.0) / d + u * (e * 150.0 - 5.0) * e / (d * d), 1e-9);  // by u
}

}  // namespace
}  // namespace cell
