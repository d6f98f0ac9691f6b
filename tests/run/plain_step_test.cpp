// The step in plain doubles against the checked step, bit for bit: the rates
// (RatesInPlainDoubles against ComputeRates) and whole Euler steps (the fast
// mode, which takes the plain rates and update where they cannot fault,
// against the literal mode, which always takes the checked ones): every
// value, and where the checked step faults, the same fault code and place.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/test_states.h"
#include "model/rates.h"
#include "run/simulation.h"

namespace cell {
namespace {

std::uint64_t Bits(Real x) { return std::bit_cast<std::uint64_t>(x.v); }

// A state of the typical cell at potential U, changed by `change`.
struct StateCase {
  const char* name;
  double U;
  std::function<void(ModelState&)> change;
  int fault;  // the checked rates' fault code, 0 for none
};

ModelState StateOf(const StateCase& c) {
  ModelState s = testing::TypicalCell();
  s.U = c.U;
  if (c.change) c.change(s);
  return s;
}

const std::vector<StateCase>& RateCases() {
  static const std::vector<StateCase> cases = {
      {"typical", -1.55, nullptr, 0},
      {"e^U rounds to 1", 1e-17, nullptr, 0},
      {"U exactly 0", 0.0, nullptr, 0},
      {"U at the upper end", 0.2, nullptr, 0},
      {"AV = 0", -1.55, [](ModelState& s) { s.B0 = s.na + s.k + s.l + s.cl - s.k0 - s.na0 - s.cl0 - s.l0; }, 200},
      {"gamma = 0", -1.55, [](ModelState& s) { s.gamma = 0.0; }, 200},
      {"no medium at all", -1.55,
       [](ModelState& s) { s.na0 = 0; s.k0 = 0; s.cl0 = 0; s.l0 = 0; s.B0 = 0; }, 200},
      {"cotransport overflows", -1.55, [](ModelState& s) { s.na = 1e200; }, 205},
      {"channel term overflows", -1.55, [](ModelState& s) { s.pk = 1e307; s.k = 1e10; }, 205},
      {"rate overflows", -1.55, [](ModelState& s) { s.beta = 1.7e308; }, 205},
      {"VA overflows", -1.55, [](ModelState& s) { s.A = 1.7e308; }, 205},
      {"subnormal results", -1.55,
       [](ModelState& s) {
         for (Real* p : {&s.pna, &s.pk, &s.pl, &s.pcl}) *p = 1e-315;
         for (Real* p : {&s.alpha, &s.beta, &s.inc, &s.ikc, &s.ilc, &s.inkcc, &s.ilkcc, &s.kp}) *p = 0.0;
       },
       0},
      {"negative concentrations", -1.55, [](ModelState& s) { s.na = -5.0; s.l = -0.0; }, 0},
  };
  return cases;
}

TEST(RatesInPlainDoubles, AgreeWithComputeRatesOrGiveWayWhereItFaults) {
  for (const StateCase& c : RateCases()) {
    SCOPED_TRACE(c.name);
    const ModelState s = StateOf(c);
    ModelState checked = s;
    int fault = 0;
    try {
      ComputeRates(checked);
    } catch (const Fault& f) {
      fault = f.code;
    }
    EXPECT_EQ(fault, c.fault);
    const std::optional<RateValues> plain = RatesInPlainDoubles(s, std::exp(s.U.v), StepConstantsOf(s));
    ASSERT_EQ(plain.has_value(), fault == 0);
    if (!plain) continue;
    EXPECT_EQ(Bits(plain->AV), Bits(checked.AV));
    EXPECT_EQ(Bits(plain->VA), Bits(checked.VA));
    EXPECT_EQ(Bits(plain->z), Bits(checked.z));
    EXPECT_EQ(Bits(plain->prna), Bits(checked.prna));
    EXPECT_EQ(Bits(plain->prk), Bits(checked.prk));
    EXPECT_EQ(Bits(plain->prl), Bits(checked.prl));
    EXPECT_EQ(Bits(plain->prcl), Bits(checked.prcl));
  }
  // The subnormal case really is subnormal.
  const auto& cases = RateCases();
  const ModelState tiny = StateOf(*std::find_if(cases.begin(), cases.end(), [](const StateCase& c) {
    return std::string(c.name) == "subnormal results";
  }));
  const std::optional<RateValues> plain = RatesInPlainDoubles(tiny, std::exp(tiny.U.v), StepConstantsOf(tiny));
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::fpclassify(plain->prk), FP_SUBNORMAL);
}

// One Euler step from s in the given mode: outcome, fault and every field.
struct StepResult {
  StepOutcome outcome = StepOutcome::kStepped;
  int faultCode = 0;
  std::string faultFile;
  unsigned faultLine = 0;
  std::vector<std::uint64_t> fields;
  std::string written;
};

StepResult Step(const ModelState& s, PotentialSearchMode mode) {
  RunState run;
  run.model = s;
  run.rootFinder.machEps = 0x1p-60;
  StepResult r;
  CreateOutputMemory(run.files, &r.written);
  try {
    r.outcome = EulerStep(run, mode);
  } catch (const Fault& f) {
    r.faultCode = f.code;
    r.faultFile = f.where.file;
    r.faultLine = f.where.line;
  }
  CloseOutput(run.files);
  const ModelState& m = run.model;
  for (Real x : {m.t, m.na, m.k, m.l, m.cl, m.U, m.AV, m.VA, m.z, m.prna, m.prk, m.prl, m.prcl, m.unach, m.ukon, m.fLo,
                 m.fHi, m.tLow, m.naLow}) {
    r.fields.push_back(Bits(x));
  }
  r.fields.push_back(static_cast<std::uint64_t>(m.lowNaFlag));
  r.fields.push_back(m.rangeFlag ? 1 : 0);
  r.fields.push_back(std::bit_cast<std::uint64_t>(run.rootFinder.machEps));
  return r;
}

// The states at the start of a step, the way a run reaches them (U and the
// bracket of the step before), and what the checked step does there.
struct StepCase {
  const char* name;
  std::function<void(ModelState&)> change;
  int fault;
};

TEST(EulerUpdateInPlainDoubles, StepsAsTheCheckedStepBitForBit) {
  const StepCase cases[] = {
      {"typical", nullptr, 0},
      {"slow cell", [](ModelState& s) { s.pna = 3.82e-6; s.pk = 2.84e-5; s.beta = 3.9e-5; s.alpha = 5e-5; }, 0},
      {"sodium reaches the threshold", [](ModelState& s) { s.na = 0.0100001; s.beta = 50.0; }, 0},
      {"update overflows", [](ModelState& s) { s.dt = 1.5e308; s.pk = 10.0; }, 205},
      {"AV = 0 in the rates", [](ModelState& s) { s.B0 = s.na + s.k + s.l + s.cl - s.k0 - s.na0 - s.cl0 - s.l0; }, 200},
      {"time overflows", [](ModelState& s) { s.t = 1.7976931348623157e308; s.dt = 1e300; }, 205},
      // The rates themselves are not tested in the plain update: the concentrations they reach are.
      {"a rate overflows", [](ModelState& s) { s.inc = 1e308; }, 205},
      {"rates are NaN", [](ModelState& s) { s.inc = 1e308; s.inkcc = -1e308; }, 205},
      {"VA overflows in the rates", [](ModelState& s) { s.A = 1.7e308; }, 205},
      {"subnormal rates", [](ModelState& s) {
         for (Real* p : {&s.pna, &s.pk, &s.pl, &s.pcl}) *p = 1e-315;
         for (Real* p : {&s.alpha, &s.beta, &s.inc, &s.ikc, &s.ilc, &s.inkcc, &s.ilkcc, &s.kp}) *p = 0.0;
       }, 0},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelState s = testing::TypicalCell();
    s.dt = 0.1;
    s.t = 1.0;
    if (c.change) c.change(s);
    const StepResult literal = Step(s, PotentialSearchMode::kLiteral);
    const StepResult fast = Step(s, PotentialSearchMode::kFast);
    EXPECT_EQ(literal.faultCode, c.fault) << "outcome " << static_cast<int>(literal.outcome);
    EXPECT_EQ(fast.faultCode, literal.faultCode);
    EXPECT_EQ(fast.faultFile, literal.faultFile);
    EXPECT_EQ(fast.faultLine, literal.faultLine);
    EXPECT_EQ(fast.outcome, literal.outcome);
    EXPECT_EQ(fast.fields, literal.fields);
    EXPECT_EQ(fast.written, literal.written);
  }
}

// Where it returns true, the plain update is the one EulerStep makes; where
// the checked step would fault, it returns false and leaves the state alone.
TEST(EulerUpdateInPlainDoubles, TakesTheStepOnlyWhereNothingCanFault) {
  ModelState s = testing::TypicalCell();
  s.U = -1.55;
  s.dt = 0.1;
  ModelState copy = s;
  EXPECT_TRUE(EulerUpdateInPlainDoubles(copy, std::exp(s.U.v), StepConstantsOf(s)));
  EXPECT_NE(Bits(copy.na), Bits(s.na));

  s.dt = 1.5e308;
  s.beta = 10.0;
  copy = s;
  EXPECT_FALSE(EulerUpdateInPlainDoubles(copy, std::exp(s.U.v), StepConstantsOf(s)));
  EXPECT_EQ(Bits(copy.na), Bits(s.na));
  EXPECT_EQ(Bits(copy.prna), Bits(s.prna));
}

}  // namespace
}  // namespace cell
