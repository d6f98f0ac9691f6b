// The fast potential search against the literal one, state by state: the
// bracket, the values at its ends, the range flag, U, machEps, the bytes
// written and the fault code must agree bit for bit.
#include "solver/fast_potential_search.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "../support/test_states.h"
#include "model/current_balance.h"
#include "run/simulation.h"

namespace cell {
namespace {

// The scan's grid from -6.5, one addition of 0.013 per point.
const std::array<double, 517>& Grid() {
  static const std::array<double, 517> grid = [] {
    std::array<double, 517> u{};
    u[0] = -6.5;
    for (int n = 1; n < 517; ++n) u[n] = u[n - 1] + 0.013;
    return u;
  }();
  return grid;
}

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct SearchResult {
  bool bracketed = false;
  int fault = 0;
  double unach = 0, ukon = 0, fLo = 0, fHi = 0, U = 0, machEps = 0;
  bool rangeFlag = false;
  std::string bytes;
  std::uint64_t evaluations = 0;
};

SearchResult Search(const ModelState& model, double machEps, PotentialSearchMode mode) {
  RunState run;
  run.model = model;
  run.rootFinder.machEps = machEps;
  std::string out;
  CreateOutputMemory(run.files, &out);
  SearchResult r;
  try {
    r.bracketed = PotentialSearch(run, mode) == SearchOutcome::kPotentialFound;
  } catch (const Fault& fault) {
    r.fault = fault.code;
  }
  CloseOutput(run.files);
  const ModelState& s = run.model;
  r.unach = s.unach.v;
  r.ukon = s.ukon.v;
  r.fLo = s.fLo.v;
  r.fHi = s.fHi.v;
  r.U = s.U.v;
  r.rangeFlag = s.rangeFlag;
  r.machEps = run.rootFinder.machEps;
  r.bytes = out;
  r.evaluations = run.rootFinder.evaluations;
  return r;
}

// The differences between the two results, empty when they agree bit for bit.
std::string Differences(const SearchResult& literal, const SearchResult& fast) {
  std::ostringstream d;
  d.precision(17);
  auto real = [&](const char* name, double a, double b) {
    if (Bits(a) != Bits(b)) d << name << ": literal " << a << " fast " << b << "; ";
  };
  if (literal.bracketed != fast.bracketed) d << "bracketed differs; ";
  if (literal.fault != fast.fault) d << "fault: literal " << literal.fault << " fast " << fast.fault << "; ";
  if (literal.rangeFlag != fast.rangeFlag) d << "rangeFlag differs; ";
  real("unach", literal.unach, fast.unach);
  real("ukon", literal.ukon, fast.ukon);
  real("fLo", literal.fLo, fast.fLo);
  real("fHi", literal.fHi, fast.fHi);
  real("U", literal.U, fast.U);
  real("machEps", literal.machEps, fast.machEps);
  if (literal.bytes != fast.bytes) d << "bytes: literal [" << literal.bytes << "] fast [" << fast.bytes << "]; ";
  return d.str();
}

std::string Describe(const ModelState& s, double machEps) {
  std::ostringstream d;
  d.precision(17);
  d << "na=" << s.na.v << " k=" << s.k.v << " l=" << s.l.v << " cl=" << s.cl.v << " na0=" << s.na0.v
    << " k0=" << s.k0.v << " cl0=" << s.cl0.v << " l0=" << s.l0.v << " pna=" << s.pna.v << " pk=" << s.pk.v
    << " pl=" << s.pl.v << " pcl=" << s.pcl.v << " beta=" << s.beta.v << " alpha=" << s.alpha.v
    << " gamma=" << s.gamma.v << " ukon(before)=" << s.ukon.v << " rangeFlag=" << s.rangeFlag
    << " machEps=" << machEps;
  return d.str();
}

// What a series of comparisons met; `cheaper` counts the states that the
// fast search answered with fewer evaluations than the literal one.
struct Tally {
  int states = 0, mismatches = 0, cheaper = 0, bracketed = 0, rangeLimits = 0, faults = 0;
};

void Compare(const ModelState& s, double machEps, Tally& tally) {
  const SearchResult literal = Search(s, machEps, PotentialSearchMode::kLiteral);
  const SearchResult fast = Search(s, machEps, PotentialSearchMode::kFast);
  ++tally.states;
  if (fast.evaluations < literal.evaluations) ++tally.cheaper;
  if (literal.fault != 0) {
    ++tally.faults;
  } else if (literal.bracketed) {
    ++tally.bracketed;
  } else {
    ++tally.rangeLimits;
  }
  const std::string diff = Differences(literal, fast);
  if (!diff.empty() && ++tally.mismatches <= 10) ADD_FAILURE() << diff << "\n  state: " << Describe(s, machEps);
}

using Rng = std::mt19937_64;
using testing::PotassiumOnly;

double Uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
double LogUniform(Rng& rng, double lo, double hi) { return std::exp(Uniform(rng, std::log(lo), std::log(hi))); }
bool Chance(Rng& rng, double p) { return Uniform(rng, 0.0, 1.0) < p; }

// machEps at the stages a run goes through: the first call (1.0), the
// second (2^-53), later ones, the subnormals, and 0.
double MachEpsStage(Rng& rng) {
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: return 1.0;
    case 1: return 0x1p-53;
    case 2: return std::ldexp(1.0, -53 - std::uniform_int_distribution<int>(1, 960)(rng));
    case 3: return std::ldexp(1.0, -1022 - std::uniform_int_distribution<int>(0, 52)(rng));
    default: return 0.0;
  }
}

// Where the previous bracket was: a grid point near or far, none, or
// something that is not a grid point.
Real PreviousUpper(Rng& rng) {
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0: return Grid()[std::uniform_int_distribution<int>(0, 516)(rng)];
    case 1: return 0.0;
    case 2: return 0.2;
    default: return Uniform(rng, -7.0, 0.3);
  }
}

// A cell in the usual ranges: positive concentrations and permeabilities,
// pumps that may be off, gamma from 1 to 3.
ModelState RealisticCell(Rng& rng) {
  ModelState s;
  s.na0 = Uniform(rng, 50, 200);
  s.k0 = Uniform(rng, 1, 20);
  s.cl0 = Uniform(rng, 50, 200);
  s.l0 = Chance(rng, 0.2) ? 0.0 : Uniform(rng, 0, 5);
  s.na = LogUniform(rng, 0.5, 100);
  s.k = LogUniform(rng, 20, 200);
  s.l = Chance(rng, 0.2) ? 0.0 : LogUniform(rng, 1e-4, 5);
  s.cl = LogUniform(rng, 5, 100);
  s.pna = LogUniform(rng, 1e-4, 1e-1);
  s.pk = LogUniform(rng, 1e-3, 1e-1);
  s.pl = Chance(rng, 0.2) ? 0.0 : LogUniform(rng, 1e-4, 1e-1);
  s.pcl = LogUniform(rng, 1e-4, 1e-1);
  s.beta = Chance(rng, 0.1) ? 0.0 : LogUniform(rng, 1e-4, 1e-1);
  s.alpha = Chance(rng, 0.2) ? 0.0 : LogUniform(rng, 1e-4, 1e-1);
  s.gamma = Chance(rng, 0.1) ? 1.0 : Uniform(rng, 1.0, 3.0);
  s.ukon = PreviousUpper(rng);
  return s;
}

// Every input over many decades, so that roots fall anywhere, also below
// -6.5 and above 0.2; some of them 0.
ModelState WideCell(Rng& rng) {
  ModelState s;
  Real* const fields[] = {&s.na, &s.k, &s.l, &s.cl, &s.na0, &s.k0, &s.cl0, &s.l0,
                          &s.pna, &s.pk, &s.pl, &s.pcl, &s.beta, &s.alpha};
  for (Real* f : fields) *f = Chance(rng, 0.1) ? 0.0 : LogUniform(rng, 1e-8, 1e8);
  s.gamma = Chance(rng, 0.1) ? 1.0 : LogUniform(rng, 1.0, 1e3);
  s.ukon = PreviousUpper(rng);
  return s;
}

// Non-monotone and out-of-range parameter sets: negative values, gamma
// below 1 (also 0 and negative), huge magnitudes that overflow.
ModelState OddCell(Rng& rng) {
  ModelState s = RealisticCell(rng);
  Real* const fields[] = {&s.na, &s.k, &s.l, &s.cl, &s.na0, &s.k0, &s.cl0, &s.l0,
                          &s.pna, &s.pk, &s.pl, &s.pcl, &s.beta, &s.alpha};
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      for (Real* f : fields) {
        if (Chance(rng, 0.3)) *f = -f->v;
      }
      break;
    case 1: s.gamma = Chance(rng, 0.3) ? 0.0 : Uniform(rng, -2.0, 1.0); break;
    case 2: *fields[std::uniform_int_distribution<int>(0, 13)(rng)] = LogUniform(rng, 1e100, 1e300); break;
    default:
      s.beta = -s.beta.v;
      s.gamma = Uniform(rng, 1.0, 3.0);
      break;
  }
  return s;
}

TEST(FastPotentialSearch, AgreesWithTheLiteralSearchOnRandomCells) {
  Rng rng(20240611);
  Tally tally;
  for (int i = 0; i < 12000; ++i) Compare(RealisticCell(rng), MachEpsStage(rng), tally);
  for (int i = 0; i < 8000; ++i) Compare(WideCell(rng), MachEpsStage(rng), tally);
  for (int i = 0; i < 2000; ++i) Compare(OddCell(rng), MachEpsStage(rng), tally);
  EXPECT_EQ(tally.mismatches, 0);
  // Make sure the mix covers what it is meant to: brackets, range limits,
  // faults, and mostly the fast path itself.
  EXPECT_GT(tally.bracketed, 10000);
  EXPECT_GT(tally.rangeLimits, 500);
  EXPECT_GT(tally.faults, 100);
  EXPECT_GT(tally.cheaper, 15000);
}

TEST(FastPotentialSearch, AgreesForRootsAtAndNearGridPoints) {
  Rng rng(7);
  Tally tally;
  const double offsets[] = {0.0, 1e-17, -1e-17, 1e-16, -1e-16, 1e-15, -1e-15, 1e-13, -1e-13, 1e-10, -1e-10, 1e-6};
  for (int n = 0; n < 517; n += 3) {
    for (double offset : offsets) {
      // Pumps off: the zero is ln(k0/k) exactly.
      const double k = LogUniform(rng, 20, 200);
      ModelState s = PotassiumOnly(k, k * std::exp(Grid()[n] + offset));
      s.ukon = PreviousUpper(rng);
      Compare(s, MachEpsStage(rng), tally);
      // A realistic cell whose k0 puts the zero of f near u_n.
      ModelState c = RealisticCell(rng);
      const double u = Grid()[n] + offset;
      c.k0 = 0.0;
      c.k0 = CurrentBalance(c, u).v / c.pk.v;  // f(u) less pk*k0 is about 0
      if (c.k0.v >= 0.0) Compare(c, MachEpsStage(rng), tally);
    }
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(tally.states, 2000);
}

TEST(FastPotentialSearch, AgreesWhenFIsExactlyZeroAtAGridPoint) {
  Rng rng(11);
  Tally tally;
  int pumpedZeros = 0;
  for (int n = 0; n < 517; ++n) {
    // k = 1, pk = 1, no pumps: f(u_n) = e^(u_n) - k0 is exactly 0.
    ModelState s = PotassiumOnly(1.0, std::exp(Grid()[n]));
    s.ukon = PreviousUpper(rng);
    ASSERT_EQ(CurrentBalance(s, Grid()[n]).v, 0.0);
    Compare(s, MachEpsStage(rng), tally);

    // With pumps on: look among the neighbours of k0 for an exact zero.
    ModelState c = RealisticCell(rng);
    c.k0 = 0.0;
    double k0 = CurrentBalance(c, Grid()[n]).v / c.pk.v;
    if (!(k0 > 0.0)) continue;
    for (int step = 0; step < 64; ++step) {
      c.k0 = k0;
      const double g = CurrentBalance(c, Grid()[n]).v;
      if (g == 0.0) {
        ++pumpedZeros;
        Compare(c, MachEpsStage(rng), tally);
        break;
      }
      k0 = std::nextafter(k0, g > 0.0 ? 1e300 : 0.0);
    }
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(pumpedZeros, 20);
}

// Near u_500 (about -4E-14) the pump terms are divided by almost 0 and
// CurrentBalance is off by up to about 1E-2 of the pump strength, so that
// the computed values around a zero near 0 need not be monotone. Pumps
// strong against the channels, with the zero of f placed just around u_500:
// f(u) = P1*e^u - P2 + B*(e^u - 1)/u with P2 = pcl*cl set to put the zero
// at `root`.
TEST(FastPotentialSearch, AgreesWhereRoundingIsLargestNearZero) {
  Rng rng(13);
  Tally tally;
  for (int i = 0; i < 3000; ++i) {
    ModelState s;
    s.na0 = 140;
    s.k0 = 5;
    s.na = LogUniform(rng, 1, 100);
    s.beta = LogUniform(rng, 1e-3, 10);
    s.gamma = Uniform(rng, 1.2, 3);
    if (Chance(rng, 0.5)) {
      s.l = LogUniform(rng, 1e-3, 5);
      s.alpha = LogUniform(rng, 1e-3, 10);
    }
    // A small or no channel share on the side multiplied by e^u.
    if (Chance(rng, 0.7)) {
      s.k = LogUniform(rng, 1, 100);
      s.pk = LogUniform(rng, 1e-12, 1e-3) * s.beta.v;
    }
    const double sign = Chance(rng, 0.5) ? 1.0 : -1.0;
    const double root = Chance(rng, 0.2) ? Grid()[500 + std::uniform_int_distribution<int>(-1, 1)(rng)]
                                         : sign * LogUniform(rng, 1e-9, 2e-2);
    const double pumps = (s.beta.v * s.na.v + s.alpha.v * s.l.v) * (1.0 - 1.0 / s.gamma.v);
    const double expRoot = std::exp(root);
    const double plain = s.pk.v * s.k.v * expRoot + pumps * (root == 0.0 ? 1.0 : (expRoot - 1.0) / root);
    s.pcl = 1.0;
    s.cl = plain - s.pk.v * s.k0.v;
    if (!(s.cl.v > 0.0)) continue;
    s.ukon = PreviousUpper(rng);
    Compare(s, MachEpsStage(rng), tally);
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(tally.states, 2500);
}

// Cells of that kind for which the value at u_500 rounds to exactly 0,
// although the zero of f lies above u_501 and f(u_500) is about -0.007 of
// the pump strength: the scan meets -, 0, -, ..., +.
TEST(FastPotentialSearch, AgreesWhenTheValueNearZeroRoundsToZero) {
  struct Cell {
    double na, beta, gamma, l, alpha, k, pk, cl;
  };
  const Cell cells[] = {
      {3.1538037817902289, 0.0015972323374468889, 2.3364678453923018, 0.35540203946991411,
       0.014610307042342034, 17.930112258071151, 1.4828128867959871e-08, 0.0058958316914716358},
      {33.962646620841475, 0.0047127016881606332, 2.4153254713025527, 0.0097823128984979926,
       0.54425297035973619, 6.7412607213587021, 0.00010931784048705669, 0.097763552956084049},
      {1.0819835917292051, 0.063349726095583231, 1.7267992603476507, 0.085063267693621561,
       0.065863193266676556, 8.4333004013738897, 3.371041247353994e-07, 0.031424318898669902},
      {18.363678975238638, 0.015443715194394069, 1.7188489401452673, 2.6849549470316969,
       0.062775486820426607, 12.017110615012372, 2.0235267563871989e-13, 0.19049093700506037},
      {22.249722410910998, 0.0016180983896300094, 2.8076095907456526, 0.0035089992949692435,
       0.52951085520859265, 0, 0, 0.024584065822276496},
      {1.2999157998901363, 0.023478711399688795, 1.6319024440568017, 0.034808902637035691, 0.89544466613605,
       0, 0, 0.024068761404672387},
      {3.5667939077935711, 0.016833782595328622, 1.4811848581971605, 0.0014855339734731173,
       8.0879763758685712, 31.752074884543049, 8.4365673330675409e-14, 0.023567996417437741},
  };
  Rng rng(17);
  Tally tally;
  for (const Cell& c : cells) {
    ModelState s;
    s.na0 = 140;
    s.k0 = 5;
    s.pcl = 1;
    s.na = c.na;
    s.beta = c.beta;
    s.gamma = c.gamma;
    s.l = c.l;
    s.alpha = c.alpha;
    s.k = c.k;
    s.pk = c.pk;
    s.cl = c.cl;
    ASSERT_EQ(CurrentBalance(s, Grid()[500]).v, 0.0);
    for (int i = 0; i < 10; ++i) {
      s.ukon = PreviousUpper(rng);
      Compare(s, MachEpsStage(rng), tally);
    }
  }
  EXPECT_EQ(tally.mismatches, 0);
}

TEST(FastPotentialSearch, AgreesAtTheEndsOfTheRange) {
  Rng rng(3);
  Tally tally;
  // The zero in the first interval, in the last returnable one, in the one
  // above it (a range limit), below -6.5, above 0.2, and at 0 (f = k*(e^u - 1)).
  const double roots[] = {-6.4935, -6.4999, -6.4871, 0.1885, 0.1945, 0.1949, 0.1951, 0.2, 0.205,
                          -6.6, -6.5001, -100.0, 0.21, 0.5, 10.0};
  for (double root : roots) {
    for (int i = 0; i < 20; ++i) {
      const double k = LogUniform(rng, 20, 200);
      ModelState s = PotassiumOnly(k, k * std::exp(root));
      s.ukon = PreviousUpper(rng);
      Compare(s, MachEpsStage(rng), tally);
    }
  }
  for (int i = 0; i < 40; ++i) {
    const double k = LogUniform(rng, 1e-3, 1e3);
    ModelState s = PotassiumOnly(k, k);
    s.ukon = PreviousUpper(rng);
    Compare(s, MachEpsStage(rng), tally);
  }
  // Pumps only, no channel: f > 0 everywhere, a range limit.
  for (int i = 0; i < 40; ++i) {
    ModelState s = RealisticCell(rng);
    s.pna = s.pk = s.pl = s.pcl = 0.0;
    Compare(s, MachEpsStage(rng), tally);
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(tally.rangeLimits, 200);
}

// The range test on the four concentrations: -0 and subnormals on either
// side of 0, the largest double, and values each finite whose sum overflows.
TEST(FastPotentialSearch, AgreesForConcentrationsAtTheEdgesOfTheirRange) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const double edges[] = {-0.0, 0x1p-1074, -0x1p-1074, -1e-300, kMax, kMax / 2, kMax / 3};
  Rng rng(23);
  Tally tally;
  for (int field = 0; field < 4; ++field) {
    for (double edge : edges) {
      for (int i = 0; i < 5; ++i) {
        ModelState s = RealisticCell(rng);
        Real* const concentrations[] = {&s.na, &s.k, &s.l, &s.cl};
        *concentrations[field] = edge;
        // A second large one, so that the sum alone overflows.
        if (edge > 1e300) *concentrations[(field + 1 + i) % 4] = edge;
        Compare(s, MachEpsStage(rng), tally);
      }
    }
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_GT(tally.faults, 0);
  EXPECT_GT(tally.bracketed, 0);
}

// Values of f close to the bound under which the plain search looks at none
// of them for a fault (1E150 over the grid and the bracket): every
// concentration, external and internal, scaled by 10^e, so that the terms
// grow by that factor while the root stays where it was. Up to 10^135 the
// fast search takes its plain way on every cell; from 10^140 to 10^146 on
// some, with values within a few decades of the bound; beyond, it mostly
// gives way to the literal search. All agree with the literal search.
TEST(FastPotentialSearch, AgreesWhereTheValuesNearTheirBound) {
  Rng rng(29);
  Tally below, atBound, beyond;
  for (int e : {120, 135, 140, 143, 145, 146, 147, 148, 150, 152}) {
    for (int i = 0; i < 12; ++i) {
      ModelState s = RealisticCell(rng);
      const double scale = std::pow(10.0, e);
      for (Real* c : {&s.na, &s.k, &s.l, &s.cl, &s.na0, &s.k0, &s.cl0, &s.l0}) *c = c->v * scale;
      Compare(s, MachEpsStage(rng), e <= 135 ? below : e <= 146 ? atBound : beyond);
    }
  }
  EXPECT_EQ(below.mismatches + atBound.mismatches + beyond.mismatches, 0);
  EXPECT_EQ(below.cheaper, below.states);
  EXPECT_GT(atBound.cheaper, 0);
  EXPECT_LT(atBound.cheaper, atBound.states);
  EXPECT_LT(beyond.cheaper, beyond.states / 2);
}

// With the previous bracket to start from, the fast search costs one
// root-finder run on the bracket (k + 2 evaluations: the two grid values,
// then the tenth run's k iterations), one more when unach is not the grid
// point below ukon.
TEST(FastPotentialSearch, FromThePreviousBracketCostsAboutOneRootFinderRun) {
  Rng rng(19);
  int states = 0;
  for (int i = 0; i < 200; ++i) {
    ModelState s = RealisticCell(rng);
    const double machEps = MachEpsStage(rng);
    const SearchResult literal = Search(s, machEps, PotentialSearchMode::kLiteral);
    if (!literal.bracketed) continue;
    ++states;

    double eps = machEps;
    for (int run = 0; run < 9; ++run) AdvanceMachEps(eps);
    Real tol = 0.1;
    for (int run = 0; run < 10; ++run) tol = tol * 0.1;
    std::uint64_t tenthRun = 0;
    Zeroin(eps, literal.unach, literal.ukon, tol, [&](Real u) {
      ++tenthRun;
      return CurrentBalance(s, u);
    });

    s.ukon = literal.ukon;
    const SearchResult fast = Search(s, machEps, PotentialSearchMode::kFast);
    EXPECT_GE(fast.evaluations, tenthRun);
    EXPECT_LE(fast.evaluations, tenthRun + 1);
  }
  EXPECT_GT(states, 150);
}

TEST(FastPotentialSearch, KeepsAnEarlierRangeFlag) {
  Rng rng(5);
  Tally tally;
  for (int i = 0; i < 50; ++i) {
    ModelState s = RealisticCell(rng);
    s.rangeFlag = true;
    Compare(s, MachEpsStage(rng), tally);
  }
  EXPECT_EQ(tally.mismatches, 0);
}

}  // namespace
}  // namespace cell
