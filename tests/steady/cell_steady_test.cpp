// The cell's steady state against what the simulator itself does: the end
// of long runs, the Donnan equilibrium in closed form, the decay of a
// perturbed run; and its failures.
#include "steady/steady_state.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "model/cell_values.h"
#include "model/rates.h"
#include "steady/cell_branch.h"
#include "steady/cell_equations.h"
#include "steady/newton.h"

namespace cell::steady {
namespace {

double Relative(double a, double b) { return std::abs(a - b) / std::max(std::abs(b), 1e-300); }

// Runs `p` until the steady test holds (Simulate's UntilSteady plan), then
// on until the Euler step no longer changes the state (its fixed point in
// doubles) or the rates are below 1e-14: the steady test alone leaves the
// state some 1e-8 times the relaxation time away. nullopt when the run
// does not settle within `stepLimit` steps.
std::optional<ModelState> LongRunEnd(const Parameters& p, long stepLimit) {
  SimulateOptions options;
  options.plan = RecordPlan::UntilSteady(1000, stepLimit);
  const Result r = Simulate(p, options);
  if (r.badInitialData || r.outcome != Outcome::kSteady) return std::nullopt;
  Simulation run(p);
  for (long n = 0; n < 4 * stepLimit; ++n) {
    const ModelState before = run.State();
    if (!run.Step()) return std::nullopt;
    const ModelState& s = run.State();
    const double rates = std::abs(s.prna.v) + std::abs(s.prk.v) + std::abs(s.prl.v) + std::abs(s.prcl.v);
    if ((s.na.v == before.na.v && s.k.v == before.k.v && s.l.v == before.l.v && s.cl.v == before.cl.v) ||
        rates < 1e-14) {
      return s;
    }
  }
  return std::nullopt;
}

void ExpectSameState(const ModelState& run, const SteadyState& steady, double tolerance, const std::string& what) {
  ASSERT_TRUE(steady.found) << what << ": " << steady.failure;
  const ModelState& s = steady.state;
  EXPECT_LE(Relative(s.na.v, run.na.v), tolerance) << what << " na";
  EXPECT_LE(Relative(s.k.v, run.k.v), tolerance) << what << " k";
  EXPECT_LE(Relative(s.cl.v, run.cl.v), tolerance) << what << " cl";
  EXPECT_LE(Relative(s.VA.v, run.VA.v), tolerance) << what << " VA";
  EXPECT_LE(Relative(s.U.v, run.U.v), tolerance) << what << " U";
  // Lithium can be as small as 1e-6 of the rest.
  EXPECT_LE(std::abs(s.l.v - run.l.v), tolerance * std::max(run.l.v, 1e-3 * run.k.v)) << what << " l";
}

TEST(CellSteadyState, IsWhereTheWorkedCasesRunsSettle) {
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(E2E_CASES_DIR)) {
    std::ifstream in(entry.path() / "datap.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const ParameterReading reading = ReadParameters(bytes.str());
    if (!reading.parameters) continue;
    const std::optional<ModelState> end = LongRunEnd(*reading.parameters, 200'000);
    if (!end) continue;
    ExpectSameState(*end, FindSteadyState(*reading.parameters), 1e-9, entry.path().filename().string());
    ++compared;
  }
  EXPECT_GE(compared, 3);
}

// Cells drawn about the example: each medium concentration and transport
// constant times a factor from 1/3 to 3 (log-uniform), gamma from 1 to 3;
// those whose initial data are bad (a medium too dilute for the initial
// contents) or whose run does not settle in 200,000 steps are left out.
TEST(CellSteadyState, IsWhereSampledCellsRunsSettle) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto uniform = [&state] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  int compared = 0, drawn = 0;
  for (; drawn < 400; ++drawn) {
    Parameters p = Parameters::Example();
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      const ParameterGroup g = kParameters[i].group;
      if (g == ParameterGroup::kMedium || g == ParameterGroup::kTransport) {
        p.values[i] *= std::exp((2.0 * uniform() - 1.0) * std::log(3.0));
      }
    }
    p.Set("gamma", 1.0 + 2.0 * uniform());
    const std::optional<ModelState> end = LongRunEnd(p, 200'000);
    if (!end) continue;
    ExpectSameState(*end, FindSteadyState(p), 1e-9, "cell " + std::to_string(drawn));
    ++compared;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(compared, 250) << "of " << drawn;
}

// Pumps, cotransporters and the exchanger off, B0 > 0: each ion at its
// Nernst potential (na = na0 r, k = k0 r, l = l0 r, cl = cl0 / r with
// r = e^-U), the anion charge of the initial state, osmotic balance.
// With C = na0 + k0 + l0 and E the external osmolarity, electroneutrality
// cl0/r - C r = z AV and balance C r + cl0/r + AV = E give
// C (1 - 1/z) r^2 - E r + cl0 (1 + 1/z) = 0.
TEST(CellSteadyState, IsTheDonnanEquilibriumWithoutPumpsOrCarriers) {
  struct Case {
    double B0, kv, clInit;
  } cases[] = {{48.2, 1.0, 48.0}, {10.0, 1.0, 48.0}, {150.0, 0.8, 30.0}};
  for (const Case& c : cases) {
    Parameters p = Parameters::Example();
    for (const char* name : {"alpha", "beta", "inc", "ikc", "ilc", "inkcc", "ilkcc", "kp"}) p.Set(name, 0.0);
    p.Set("B0", c.B0);
    p.Set("kv", c.kv);
    p.Set("clInit", c.clInit);
    const double na0 = p.Get("na0"), k0 = p.Get("k0"), cl0 = p.Get("cl0"), l0 = p.Get("l0");
    const double E = na0 + k0 + cl0 + l0 + c.B0;
    const double na = c.kv * p.Get("naInit"), k = c.kv * p.Get("kInit"), l = c.kv * p.Get("lInit"),
                 cl = c.kv * c.clInit;
    const double z = (cl - na - k - l) / (E - na - k - l - cl);
    const double C = na0 + k0 + l0;
    const double a = C * (1.0 - 1.0 / z), b = -E, q = cl0 * (1.0 + 1.0 / z);
    // The root with AV > 0 (r^2 > cl0 / C for z < 0), formed without
    // cancellation.
    const double r = (-b + std::sqrt(b * b - 4.0 * a * q)) / (2.0 * a);
    ASSERT_GT(r * r, cl0 / C);
    const double AV = (cl0 / r - C * r) / z;

    const SteadyState s = FindSteadyState(p);
    ASSERT_TRUE(s.found) << s.failure;
    const std::string what = "B0 = " + std::to_string(c.B0);
    EXPECT_LE(Relative(s.state.U.v, -std::log(r)), 1e-12) << what;
    EXPECT_LE(Relative(s.state.na.v, na0 * r), 1e-12) << what;
    EXPECT_LE(Relative(s.state.k.v, k0 * r), 1e-12) << what;
    EXPECT_LE(Relative(s.state.l.v, l0 * r), 1e-12) << what;
    EXPECT_LE(Relative(s.state.cl.v, cl0 / r), 1e-12) << what;
    EXPECT_LE(Relative(s.state.VA.v, 1.0 / AV), 1e-12) << what;
    EXPECT_LE(Relative(s.state.z.v, z), 1e-12) << what;
  }
}

// The distance to the steady state of a run started 5% off it falls as
// exp(lambda t), lambda the slowest eigenvalue, once the faster modes
// have gone.
TEST(CellSteadyState, SlowestEigenvalueIsTheDecayRateOfARun) {
  const SteadyState rest = FindSteadyState(Parameters::Example());
  ASSERT_TRUE(rest.found);
  Parameters p = Parameters::Example();
  p.Set("kv", 1.0);
  p.Set("naInit", rest.state.na.v * 1.05);
  p.Set("kInit", rest.state.k.v * 0.95);
  p.Set("lInit", rest.state.l.v);
  p.Set("clInit", rest.state.cl.v * 1.05);
  const SteadyState s = FindSteadyState(p);
  ASSERT_TRUE(s.found);
  auto distance = [&](const ModelState& x) {
    return std::hypot(x.na.v - s.state.na.v, x.k.v - s.state.k.v, x.cl.v - s.state.cl.v);
  };
  Simulation run(p);
  const long t1 = 4000, t2 = 6000;  // steps: t = 400 and 600
  double d1 = 0, d2 = 0;
  for (long n = 1; n <= t2 && run.Step(); ++n) {
    if (n == t1) d1 = distance(run.State());
    if (n == t2) d2 = distance(run.State());
  }
  ASSERT_GT(d2, 1e-9);  // well above rounding
  const double measured = std::log(d2 / d1) / ((t2 - t1) * kStepLength);
  const double slowest = s.stability.eigenvalues.front().real();
  EXPECT_LE(Relative(measured, slowest), 0.01) << measured << " against " << slowest;
  EXPECT_TRUE(s.stability.stable);
  EXPECT_NEAR(*s.stability.slowestRelaxationTime, -1.0 / slowest, 1e-12);
}

// Where Newton fails from the initial state (here: allowed too few steps),
// a run goes on and Newton tries again from where it got to.
TEST(CellSteadyState, TriesAgainFromLaterStatesOfARun) {
  SteadySettings settings;
  settings.newtonIterations = 3;
  const SteadyState late = FindSteadyState(Parameters::Example(), settings);
  ASSERT_TRUE(late.found) << late.failure;
  EXPECT_GT(late.settledSteps, 0);
  EXPECT_EQ(late.settledSteps % settings.settleSteps, 0);
  const SteadyState direct = FindSteadyState(Parameters::Example());
  EXPECT_EQ(direct.settledSteps, 0);
  EXPECT_LE(Relative(late.state.na.v, direct.state.na.v), 1e-12);
  EXPECT_LE(Relative(late.state.cl.v, direct.state.cl.v), 1e-12);

  settings.settleRounds = 1;
  settings.newtonIterations = 1;
  const SteadyState none = FindSteadyState(Parameters::Example(), settings);
  EXPECT_FALSE(none.found);
  EXPECT_NE(none.failure.find("nor from the states of a run of 2,000 steps"), std::string::npos) << none.failure;
}

TEST(CellSteadyState, SaysSoWhenThereIsNone) {
  // No potassium outside and no pump: the cell loses all its potassium.
  Parameters p = Parameters::Example();
  p.Set("k0", 0.0);
  p.Set("beta", 0.0);
  p.Set("alpha", 0.0);
  const SteadyState s = FindSteadyState(p);
  EXPECT_FALSE(s.found);
  EXPECT_NE(s.failure.find("potassium runs out"), std::string::npos) << s.failure;

  // No channel at all: no potential balances the current.
  for (const char* name : {"pna", "pk", "pl", "pcl"}) p.Set(name, 0.0);
  EXPECT_THROW(FindSteadyState(p), SteadyError);
  Parameters bad = Parameters::Example();
  bad.Set("naInit", -1.0);
  EXPECT_THROW(FindSteadyState(bad), SteadyError);
}

// The Jacobian from the Jets against central differences of the residual,
// and the parameter table of the adapter against the model's.
TEST(CellSystem, DerivativesAreThoseOfTheResidual) {
  const ModelState initial = InitialState(Parameters::Example());
  const Amounts a = AmountsOf(initial);
  const std::size_t k0 = *ParameterIndex("k0");
  CellSystem system(initial, a.charge, k0);
  Evaluation e, plus, minus;
  std::string failure;
  ASSERT_TRUE(system.Evaluate(a.y, 5.8, e, failure)) << failure;
  for (int j = 0; j < 4; ++j) {
    const double h = j < 3 ? 1e-6 * a.y[j] : 1e-6;
    Eigen::VectorXd y1 = a.y, y2 = a.y;
    double p1 = 5.8, p2 = 5.8;
    (j < 3 ? y1[j] : p1) += h;
    (j < 3 ? y2[j] : p2) -= h;
    ASSERT_TRUE(system.Evaluate(y1, p1, plus, failure));
    ASSERT_TRUE(system.Evaluate(y2, p2, minus, failure));
    const Eigen::VectorXd difference = (plus.F - minus.F) / (2.0 * h);
    const Eigen::VectorXd exact = j < 3 ? Eigen::VectorXd(e.Fy.col(j)) : e.Fp;
    EXPECT_LE(MaxNorm(difference - exact), 1e-6 * MaxNorm(exact)) << "column " << j;
  }
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const ParameterField<double> field = CellParameterField<double>(kParameters[i].name);
    ASSERT_EQ(field != nullptr, ChangesDuringRun(i)) << kParameters[i].name;
    if (!field) continue;
    ModelState s = initial;
    s.*kParameters[i].field = 12345.0;
    EXPECT_EQ(CellParametersOf<double>(s).*field, 12345.0) << kParameters[i].name;
  }
}

}  // namespace
}  // namespace cell::steady

namespace cell::steady {
namespace {

// Every point of the README's branches solves the equations and is what a
// fresh Newton solve at its parameter finds from 2% off; the anion charge
// stays that of the start.
TEST(CellBranch, EveryPointIsAFreshSteadyState) {
  struct Case {
    const char* name;
    double from, to;
  } cases[] = {{"k0", 1.0, 20.0}, {"beta", 0.1, 0.005}};
  for (const Case& c : cases) {
    const CellBranch b = FollowCellBranch(Parameters::Example(), c.name, c.from, c.to);
    ASSERT_TRUE(b.branch.reachedEnd) << c.name << ": " << b.branch.stop;
    ASSERT_GE(b.branch.points.size(), 20u) << c.name;
    EXPECT_EQ(b.branch.points.back().p, c.to) << c.name;
    for (const BranchPoint& point : b.branch.points) {
      EXPECT_LE(MaxNorm(point.at.F), 1e-13) << c.name << " = " << point.p;
      EXPECT_NE(point.kind, PointKind::kFold) << c.name << " = " << point.p;
      EXPECT_NE(point.kind, PointKind::kHopf) << c.name << " = " << point.p;
      EXPECT_TRUE(point.stability.stable) << c.name << " = " << point.p;
      const SteadyState fresh = SolveCell(*b.system, point.y * 1.02, point.p);
      ASSERT_TRUE(fresh.found) << c.name << " = " << point.p << ": " << fresh.failure;
      EXPECT_LE(MaxNorm(fresh.amounts.y - point.y), 1e-12 * MaxNorm(point.y)) << c.name << " = " << point.p;
      EXPECT_NEAR(fresh.state.z.v, b.start.state.z.v, 1e-12) << c.name << " = " << point.p;
    }
  }
}

}  // namespace
}  // namespace cell::steady
