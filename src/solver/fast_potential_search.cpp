#include "solver/fast_potential_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "model/current_balance.h"
#include "model/plain_update.h"
#include "solver/exp_in_range.h"
#include "solver/potential_solver.h"
#include "solver/scan_bracket.h"

namespace cell {

namespace {

constexpr double kScanStart = scanStart;
constexpr int kLastPoint = 516;    // the first grid point at or above 0.2
constexpr int kNearestZero = 500;  // the grid point nearest 0, negative
constexpr int kGridSize = kLastPoint + 1;

// Factor of the rounding bound, 32 units of roundoff (see FastPotentialSearch).
constexpr double kRounding = 0x1p-48;
// |g| shrunk by this is still a lower bound of |X - Y| after rounding.
constexpr double kShrink = 1.0 - 0x1p-50;
// Bound of every value and term on the grid, and of the spread of values.
constexpr double kValueLimit = 1E150;
constexpr double kSpreadLimit = 1E150;
// e^u on the grid and in a bracket: at most e^0.2 < 1.2215; the bounds on
// the largest value use this and 1.001 for the rounding of the sums.
constexpr double kExpUpper = 1.2215;
constexpr double kSumRounding = 1.001;

struct ScanGrid {
  std::array<double, kGridSize> u{};
  std::array<double, kGridSize> expU{};  // std::exp(u[n]), as CurrentBalance forms it
  bool asExpected = false;  // the facts about the grid that the search relies on
};

// The scan's grid from -6.5, by the scan's own additions.
const ScanGrid& Grid() {
  static const ScanGrid grid = [] {
    ScanGrid g;
    Real x = kScanStart;
    g.u[0] = x.v;
    for (int n = 1; n < kGridSize; ++n) {
      x = x + scanStep;
      g.u[n] = x.v;
    }
    for (int n = 0; n < kGridSize; ++n) g.expU[n] = std::exp(g.u[n]);
    g.asExpected = g.u[kNearestZero] < 0.0 && g.u[kNearestZero + 1] > 0.0 &&
                   g.u[kLastPoint - 1] < scanUpperLimit && g.u[kLastPoint] >= scanUpperLimit;
    for (int n = 1; n < kGridSize; ++n) g.asExpected = g.asExpected && g.u[n - 1] < g.u[n];
    return g;
  }();
  return grid;
}

// The doubles CurrentBalance forms from the state alone, as it forms them.
struct BalanceTerms {
  CurrentBalanceTerms balance;       // P1 (expChannels), P2 (plainChannels), Bn (pumpNa), Bl (pumpLi)
  double pumps;                      // Bn + Bl, rounded upward enough for the bounds
  // The smallest positive addend of P1 (pcl*cl0, pk*k, pna*na, pl*l) and of P2 (pcl*cl, pk*k0, pna*na0, pl*l0).
  double lowExp, lowPlain;           // kNoPositiveTerm if none
};

// The terms when CurrentBalance is non-decreasing in exact arithmetic on
// the state's doubles and free of faults on the whole grid (see FastPotentialSearch);
// nullopt otherwise.
// c: the constants of s's parameters, which say whether they are in range.
std::optional<BalanceTerms> MonotoneTerms(const ModelState& s, const StepConstants& c, const ScanGrid& grid) {
  // The four concentrations are finite and at least 0 (-0 included): with no
  // NaN among them the smallest is exact, a NaN or an infinity makes the sum
  // NaN or inf, and four finite values at least 0 whose sum is finite are
  // each at most that sum (a sum that overflows takes the literal way).
  constexpr double kLargest = std::numeric_limits<double>::max();
  const double na = s.na.v, k = s.k.v, l = s.l.v, cl = s.cl.v;
  if (!c.searchParametersInRange || !(std::min({na, k, l, cl}) >= 0.0) || !(na + k + l + cl <= kLargest)) {
    return std::nullopt;
  }

  const CellContents<double> x = CellContentsOf<double>(s);
  const CellInputs<double> in{c.parameters, x, c.products};
  const ZeroCurrentProducts<double> a = ZeroCurrentProductsOf(in);
  BalanceTerms t;
  t.lowExp = std::min({c.lowExpTerm, PositiveOrNone(a.pkK), PositiveOrNone(a.pnaNa), PositiveOrNone(a.plL)});
  t.lowPlain = std::min(c.lowPlainTerm, PositiveOrNone(a.pclCl));
  t.balance = ZeroCurrentTermsOf(in, a);
  t.pumps = (t.balance.pumpNa + t.balance.pumpLi) * (1.0 + 0x1p-50);

  // The largest magnitude of any term and value on the grid: at u_500.
  const double pumpsNearZero = t.pumps / -grid.u[kNearestZero];
  const double largest =
      kSumRounding * (kExpUpper * (t.balance.expChannels + pumpsNearZero) + t.balance.plainChannels + pumpsNearZero);
  // Also beta*na and alpha*l, formed before the factor (1 - 1/gamma) in
  // [0, 1): were either inf, its pump numerator would be inf or NaN (inf
  // times 0), and so would largest.
  if (!(largest <= kValueLimit)) return std::nullopt;
  return t;
}

// True when the first nine root-finder runs on [unach, ukon], unach < ukon
// (the scan's step), cannot fault (see FastPotentialSearch). The bracket
// must not contain 0: it lies below zero when ukon < 0, above when unach > 0.
bool NineRunsCannotFault(const BalanceTerms& t, double unach, double ukon) {
  const bool below = ukon < 0.0;
  if (!below && !(unach > 0.0)) return false;
  const double nearest = below ? -ukon : unach;
  const double farthest = below ? -unach : ukon;

  // The largest magnitude of any term and value in the bracket. It is at
  // most MonotoneTerms' bound over the grid, which is at most kValueLimit:
  // the same formula with the pump terms over |u_500| <= nearest. (Below
  // zero the end nearest it is ukon = u_n, n <= 500; above, unach = u_n -
  // scanStep, about 0.013 or more, as n >= 502: for n = 501 the bracket
  // holds 0 and is refused above.)
  const double pumpsNearest = t.pumps / nearest;
  const double largest =
      kSumRounding * (kExpUpper * (t.balance.expChannels + pumpsNearest) + t.balance.plainChannels + pumpsNearest);

  // The smallest non-zero addend of either sum anywhere in the bracket.
  // Of the channel sums' addends as MonotoneTerms found them (StepConstants holds the parameters' products).
  constexpr double kNone = kNoPositiveTerm;
  double lowExp = t.lowExp, lowPlain = t.lowPlain;
  // Of the positive pump numerators the smaller one, over |u| at its largest
  // (rounding is monotone, so one division serves both).
  const double pumpNa = t.balance.pumpNa, pumpLi = t.balance.pumpLi;
  const double lowPump = std::min(pumpNa > 0.0 ? pumpNa : kNone, pumpLi > 0.0 ? pumpLi : kNone);
  if (lowPump != kNone) {
    const double low = lowPump / farthest * kShrink;
    lowExp = std::min(lowExp, low);
    lowPlain = std::min(lowPlain, low);
  }
  const double quantumX = 0x1p-53 * lowExp * 0x1p-62;
  const double quantumY = 0x1p-53 * lowPlain;
  const double smallest = std::max(std::min(quantumX, quantumY), 0x1p-1074);
  return largest <= kSpreadLimit * smallest;
}

// g_n, the scan's value at u_n, in plain doubles: MonotoneTerms bounds
// every term and value on the grid by 1E150, so each is finite,
// CurrentBalance cannot fault there, and this gives its bits. Counts the
// evaluation.
double GridValue(RootFinderState& rf, const BalanceTerms& t, const ScanGrid& grid, int n) {
  ++rf.evaluations;
  return CurrentBalanceFromTerms(t.balance, grid.u[n], grid.expU[n]);
}

// At least the rounding bound at every u_k, i <= k <= j, all on one side
// of zero: the pump terms taken at the point nearest zero, e^u at the top.
double RoundingBound(const BalanceTerms& t, const ScanGrid& grid, int i, int j) {
  const double nearest = j <= kNearestZero ? -grid.u[j] : grid.u[i];
  const double pumpsOverU = t.pumps / nearest;
  return kRounding * (grid.expU[j] * (t.balance.expChannels + pumpsOverU) + t.balance.plainChannels + pumpsOverU);
}

// True when g_p < 0 certifies g_j < 0 for every j <= p, for p < 500 (see
// GridSearch::NegativeUpTo, which asks no other value there).
bool CertifiesNegativeBelowZero(const BalanceTerms& t, const ScanGrid& grid, int p, double g) {
  if (!(g < 0.0)) return false;
  const double own = RoundingBound(t, grid, p, p);
  const double margin = -g * kShrink - own;  // <= -phi(u_p)
  // Below u_500 the bound grows with u: at u_p it covers all points below.
  return margin > own;
}

// The grid values of one search, each evaluated at most once, and the
// certificates of sign built on them.
class GridSearch {
 public:
  GridSearch(RootFinderState& rf, const BalanceTerms& t, const ScanGrid& grid) : rf_(rf), t_(t), grid_(grid) {}

  // g_n (GridValue), evaluated on the first call for n only. value_[n] is
  // read only once set (its bit in known_), which GCC cannot see where the
  // search is inlined whole (SearchForAvx2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  Real Value(int n) {
    const auto index = static_cast<unsigned>(n);
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    if ((known_[index / 64] & bit) == 0) {
      value_[n] = GridValue(rf_, t_, grid_, n);
      known_[index / 64] |= bit;
    }
    return value_[n];
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  // g_n = g, evaluated already.
  void Known(int n, double g) {
    const auto index = static_cast<unsigned>(n);
    value_[n] = g;
    known_[index / 64] |= std::uint64_t{1} << (index % 64);
  }

  // True when g_j < 0 for every j <= p (p <= 515). Evaluates g_p, perhaps g_500.
  bool NegativeUpTo(int p) {
    const Real g = Value(p);
    if (p < kNearestZero) return CertifiesNegativeBelowZero(t_, grid_, p, g.v);
    if (!(g < 0.0)) return false;
    const double own = BoundOver(p, p);
    const double margin = -g.v * kShrink - own;  // <= -phi(u_p)
    if (!(margin > BoundOver(0, kNearestZero - 1))) return false;
    if (p >= kNearestZero && !(margin > BoundOver(kNearestZero, kNearestZero)) &&
        !(Value(kNearestZero) < 0.0)) {
      return false;
    }
    if (p > kNearestZero && !(margin > BoundOver(kNearestZero + 1, p))) return false;
    return true;
  }

  // True when g_j > 0 for every j >= p. Evaluates g_p, perhaps g_500.
  bool PositiveFrom(int p) {
    const Real g = Value(p);
    if (!(g > 0.0)) return false;
    const double margin = g.v * kShrink - BoundOver(p, p);  // <= phi(u_p)
    if (!(margin > 0.0)) return false;
    if (p < kNearestZero && !(margin > BoundOver(p, kNearestZero - 1))) return false;
    if (p <= kNearestZero && !(margin > BoundOver(kNearestZero, kNearestZero)) &&
        !(Value(kNearestZero) > 0.0)) {
      return false;
    }
    if (!(margin > BoundOver(std::max(p, kNearestZero + 1), kLastPoint))) return false;
    return true;
  }

  double u(int n) const { return grid_.u[n]; }

 private:
  double BoundOver(int i, int j) const { return RoundingBound(t_, grid_, i, j); }

  RootFinderState& rf_;
  const BalanceTerms& t_;
  const ScanGrid& grid_;
  std::array<double, kGridSize> value_;
  std::array<std::uint64_t, (kGridSize + 63) / 64> known_{};  // one bit per value_ set
};

// The index n (1 <= n < 516) of the previous bracket's upper end on the
// grid, -1 if it is none of them. u_n is -6.5 + 0.013*n within far less than
// half a step (516 additions, each rounded by at most 2^-50), and the
// arithmetic below adds far less again, so the nearest index by arithmetic
// is n: a grid point is found there, and no other index can hold it.
int GridIndexOf(const ScanGrid& grid, Real previousUpper) {
  const auto& u = grid.u;
  const double x = previousUpper.v;
  if (!(x > u[0] && x < u[kLastPoint])) return -1;
  const int n = static_cast<int>((x - kScanStart) / scanStep + 0.5);
  return n >= 1 && n < kLastPoint && u[n] == x ? n : -1;
}

// tol of the tenth root-finder run, as SolvePotential forms it: 0.1 times
// 0.1, ten times, each product rounded.
constexpr double TenthRunTolerance() {
  double tol = 0.1;
  for (int run = 1; run <= 10; ++run) tol = tol * 0.1;
  return tol;
}

// The scan: the index n of the grid point where it stops, a bracket
// [u_{n-1}, u_n] when n < 516, the range limit when n = 516.
int Scan(GridSearch& g, int hint) {
  // Certified prefix [0, lo] (lo = -1: none); hi: a probe above it that
  // could not be certified, or 516.
  int lo = -1, hi = kLastPoint;
  if (hint >= 1) {
    const int p = hint - 1;
    if (g.NegativeUpTo(p)) {
      lo = p;
      for (int step = 1; lo < kLastPoint - 1; step *= 2) {
        const int q = std::min(lo + step, kLastPoint - 1);
        if (!g.NegativeUpTo(q)) {
          hi = q;
          break;
        }
        lo = q;
      }
    } else {
      hi = p;
      for (int step = 1; hi > 0; step *= 2) {
        const int q = std::max(hi - step, 0);
        if (g.NegativeUpTo(q)) {
          lo = q;
          break;
        }
        hi = q;
      }
    }
  }
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (g.NegativeUpTo(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }

  // The literal pass from the last certified point.
  int n = std::max(lo, 0);
  Real fLo = g.Value(n);
  if (fLo > 0.0 && g.PositiveFrom(n)) return kLastPoint;
  for (;;) {
    ++n;
    const Real fHi = g.Value(n);
    if (Real(g.u(n)) >= scanUpperLimit) return n;
    if (fLo * fHi < 0.0) return n;
    if (fHi > 0.0 && g.PositiveFrom(n)) return kLastPoint;
    fLo = fHi;
  }
}

// Where the scan stops (Scan's n) and its values at u_{n-1} and u_n.
struct ScanEnd {
  int n;
  double fLo, fHi;
};

// Scan(hint) with g_{hint-1} (known >= 1) and g_hint (known = 2) evaluated already.
[[gnu::noinline]] ScanEnd ScanWithKnown(RootFinderState& rf, const BalanceTerms& t, const ScanGrid& grid,
                      int hint, int known, double gBelow, double gAt) {
  GridSearch g(rf, t, grid);
  if (known >= 1) g.Known(hint - 1, gBelow);
  if (known >= 2) g.Known(hint, gAt);
  const int n = Scan(g, hint);
  return {n, g.Value(n - 1).v, g.Value(n).v};
}

// Scan(hint), first for the case that the bracket is where it was the step
// before, [u_{h-1}, u_h] with h = hint <= 500, as it mostly is. Scan starts
// with NegativeUpTo(h - 1), which below u_500 evaluates g_{h-1} alone; once
// that certifies the prefix, its gallop probes h (NegativeUpTo(h), which
// evaluates g_h and, unless g_h < 0, nothing more). If then g_{h-1}*g_h < 0,
// the probe fails (g_h > 0), no bisection is left (hi - lo = 1), and the
// literal pass from h - 1 stops at h (u_h < 0.2) on that sign change: Scan
// returns h. Here the same values are evaluated in the same order; wherever
// Scan could go on otherwise, it takes over with them.
ScanEnd ScanNearHint(RootFinderState& rf, const BalanceTerms& t, const ScanGrid& grid,
                     int hint) {
  if (hint < 1 || hint > kNearestZero) return ScanWithKnown(rf, t, grid, hint, 0, 0.0, 0.0);
  const double gBelow = GridValue(rf, t, grid, hint - 1);
  if (!CertifiesNegativeBelowZero(t, grid, hint - 1, gBelow)) {
    return ScanWithKnown(rf, t, grid, hint, 1, gBelow, 0.0);
  }
  const double gAt = GridValue(rf, t, grid, hint);
  if (!(gBelow * gAt < 0.0)) return ScanWithKnown(rf, t, grid, hint, 2, gBelow, gAt);
  return {hint, gBelow, gAt};
}

}  // namespace

// Why the fast search gives the literal results, bit for bit
// ===========================================================
//
// Notation. u_n is the n-th grid point of the scan from -6.5, formed by the
// same repeated additions of scanStep as the scan (u_500 is a tiny negative
// number, u_501 the first positive one, u_516 the first at or above 0.2);
// g_n = CurrentBalance(u_n) is the value the scan computes there. The same u
// with the same state always gives the same g, so every g_n that the fast
// search evaluates is the literal scan's value, whatever the order.
//
// The model of the rounding. CurrentBalance forms, with P1, P2 the channel
// sums pcl*cl0 + pk*k + pna*na + pl*l and pcl*cl + pk*k0 + pna*na0 + pl*l0
// (the same doubles at every u) and Bn, Bl the pump numerators
// (beta*na)*(1 - 1/gamma) and (alpha*l)*(1 - 1/gamma):
//   X = (P1 + Bn/u + Bl/u) * e^u,  Y = P2 + Bn/u + Bl/u,  g = X - Y,
// each operation rounded. Compare it with the exact function of the same
// doubles,
//   phi(u) = e^u*P1 - P2 + (Bn + Bl)*(e^u - 1)/u.
// When P1 >= 0 and Bn, Bl >= 0, phi is non-decreasing in u: e^u*P1 is, and
// (e^u - 1)/u is increasing on the whole line. With unit roundoff 2^-53 and
// std::exp within 2^-50 relative (glibc's exp is within one ulp), the
// standard bounds on sums and products give
//   |(X - Y) - phi(u)| <= 12.1*2^-53 * (e^u*A_E(u) + A_Y(u)),
//   A_E = P1 + (Bn + Bl)/|u|,  A_Y = P2 + (Bn + Bl)/|u|;
// the search uses 2^-48 (32*2^-53) in place of the factor, which also
// covers the rounding of the bound itself (BoundOver). Rounding g = X - Y
// keeps the sign of X - Y, and a difference of two doubles never rounds to
// 0 unless it is 0, so g_n < 0 whenever phi(u_n) < -bound(u_n).
//
// Certified prefix. If g_p < 0 and -phi(u_p) >= |g_p|*(1 - 2^-50) - bound(u_p)
// exceeds the bound at every u_j, j < p, then, phi being non-decreasing,
// every g_j with j <= p is strictly negative. The bound grows towards u = 0
// from both sides (pump terms over |u|), so its maximum over grid points on
// one side of zero is bounded by the formula at the endpoint nearest zero,
// with e^u at the upper end; u_500, where the pump terms are divided by
// about 4E-14, is bounded separately or evaluated (NegativeUpTo). No pair of
// strictly negative values is a sign change (their product is positive or
// underflows to +0), so the literal scan passes over such a prefix without
// stopping, and the search may start the literal pass at its last point.
// The same argument upward certifies that every g_j from some index on is
// strictly positive (PositiveFrom): then no later pair is a sign change and
// the scan ends in its range limit at u_516.
//
// The literal pass. From the last point of a certified prefix (or from u_0
// when there is none) the scan is made exactly as ScanBracket makes it,
// on the same values, with the same range test before the sign test and the
// same product test, until it stops or a certified positive suffix ends it.
// The probes before it (a gallop from the previous bracket, then a
// bisection) only choose where the pass starts; a probe that cannot be
// certified is never relied on. So unach, ukon, fLo, fHi and the outcome are
// the literal ones.
//
// No fault is skipped. Every value the literal scan computes, also beyond
// the bracket the fast search stops at, must be free of faults, since the
// fast search skips most of them: gamma >= 1 rules out 1/gamma = 1/0, no
// grid point is 0, and MonotoneTerms bounds |g| and every term at every
// grid point by 1E150 (so no term overflows, nor a product of two values).
//
// The ten root-finder runs. Runs one to nine change nothing but machEps
// (U is overwritten by run ten), and machEps after each run does not depend
// on f (AdvanceMachEps, which cannot fault); so runs one to nine are
// replaced by nine calls of AdvanceMachEps, provided they cannot fault.
// They cannot (NineRunsCannotFault): all their points lie in the bracket,
// which does not contain 0 (a bracket around 0 goes the literal way), so f
// has no fault there by the bound of the grid (|u| >= min(|unach|, |ukon|));
// and Zeroin's own arithmetic cannot overflow when every non-zero value of
// f in the bracket is within a factor 1E150 of the largest one: then
// |fa/fc| <= 1E150 and the interpolation formulas stay below 1E299 (their
// other factors are at most 1 or the bracket width 0.013), while its
// divisions never meet a zero divisor. The smallest non-zero value is
// bounded below by quanta: each addend v of a sum is a multiple of ulp(v) >
// 2^-53*|v|, so a sum of such addends, once rounded, is a multiple of the
// smallest of those powers of two, and X of that quantum times ulp(e^u)
// (>= 2^-62 as e^u >= 2^-10 on the grid); a non-zero g is at least the
// smaller quantum of X and Y. Run ten is the literal Zeroin from step 3 on
// with the machEps it would have had and with f(unach), f(ukon) taken from
// the scan when unach is the grid point u_{n-1} (it usually is; ukon always
// is u_n), else evaluated: its result and its evaluations of f are those of
// the literal tenth run.
//
// Plain doubles. Run ten keeps to the bracket of runs one to nine and
// differs from them only in tol and machEps, on which the argument above
// does not depend: it cannot fault either, so it runs unchecked
// (ZeroinFromEnds<double>, the same steps on the same doubles), with f
// unchecked too. So do the values on the grid, which MonotoneTerms bounds.
// Unchecked, f is CurrentBalanceFromTerms: the state's terms formed once,
// then the operations CurrentBalance makes, in its order, and e^u from the
// same std::exp (a table of it for the grid points); the same bits wherever
// CurrentBalance cannot fault. Machine arithmetic would turn each fault of
// the checked type into inf or NaN; the bounds (every term and value at
// most 1E150 in magnitude, on the grid and in the bracket) rule that out, so
// no value of f is looked at for it: every one is finite and CurrentBalance's.
// machEps after the ten runs is formed in one product
// (AdvanceMachEpsTenTimes), the same double as ten calls give.
//
// Anything outside these conditions (a negative or non-finite input of
// CurrentBalance, gamma < 1, huge magnitudes, a scan that does not start at
// -6.5, a bracket around 0, too wide a spread of values) takes the literal
// scan or the literal ten runs instead.

namespace {

// FastPotentialSearch with its constants, in the instruction set of the
// function it is inlined into.
[[gnu::always_inline]] inline SearchOutcome Search(ModelState& s, RootFinderState& rf, Real previousUpper,
                                                   const StepConstants& constants, double* expU) {
  // The literal scan and runs unless the conditions above hold.
  const ScanGrid& grid = Grid();
  const std::optional<BalanceTerms> terms = MonotoneTerms(s, constants, grid);
  if (!terms || s.unach.v != kScanStart || !grid.asExpected) {
    if (ScanBracket(s, rf) == ScanOutcome::kRangeLimit) return SearchOutcome::kRangeLimit;
    SolvePotential(s, rf);
    if (expU != nullptr) *expU = std::exp(s.U.v);
    return SearchOutcome::kPotentialFound;
  }

  const ScanEnd scan = ScanNearHint(rf, *terms, grid, GridIndexOf(grid, previousUpper));
  const int n = scan.n;
  const Real fLo = scan.fLo;
  const Real fHi = scan.fHi;
  const double u = grid.u[n];
  s.unach = u - scanStep;  // as ScanBracket forms it; in [-6.6, 0.2], no fault
  s.ukon = u;
  s.fLo = fLo;
  s.fHi = fHi;
  if (n == kLastPoint) return SearchOutcome::kRangeLimit;

  if (!NineRunsCannotFault(*terms, s.unach.v, s.ukon.v)) {
    SolvePotential(s, rf);
    if (expU != nullptr) *expU = std::exp(s.U.v);
    return SearchOutcome::kPotentialFound;
  }
  AdvanceMachEpsTenTimes(rf.machEps);
  // The last two points evaluated and their e^x (at first the ends of the
  // bracket): the result is nearly always one of them.
  double lastX = grid.u[n], lastExp = grid.expU[n];
  double earlierX = grid.u[n - 1], earlierExp = grid.expU[n - 1];
  // f in plain doubles. Every point of the run lies in the bracket (see
  // above), inside [-6.5, 0.2], where e^x (ExpInRange, the bits of
  // std::exp) lies between 0.0015 and 1.23, and no point is 0; there
  // NineRunsCannotFault has bounded every term and value of f by 1E150, so
  // each is finite and the value is CurrentBalance's, with no fault to raise.
  const ExpFunction expInRange = ExpInRangeFunction();
  auto f = [&](double x) {
    ++rf.evaluations;
    const double e = expInRange(x);
    const double value = CurrentBalanceFromTerms(terms->balance, x, e);
    earlierX = lastX;
    earlierExp = lastExp;
    lastX = x;
    lastExp = e;
    return value;
  };
  const double fEndA = s.unach.v == grid.u[n - 1] ? fLo.v : f(s.unach.v);
  const double U = ZeroinFromEnds<double>(rf.machEps, s.unach.v, s.ukon.v, fEndA, fHi.v, TenthRunTolerance(), f);
  s.U = U;
  if (expU != nullptr) {
    *expU = U == lastX ? lastExp : U == earlierX ? earlierExp : ExpInRange(U);  // U in the bracket
  }
  return SearchOutcome::kPotentialFound;
}

// The search compiled for each instruction set (instruction_set.h).
CELL_FOR_AVX2 SearchOutcome SearchForAvx2(ModelState& s, RootFinderState& rf, Real previousUpper,
                                          const StepConstants& constants, double* expU) {
  return Search(s, rf, previousUpper, constants, expU);
}
CELL_FOR_BASELINE SearchOutcome SearchForBaseline(ModelState& s, RootFinderState& rf, Real previousUpper,
                                                  const StepConstants& constants, double* expU) {
  return Search(s, rf, previousUpper, constants, expU);
}

// FastEulerStep, in the instruction set of the function it is inlined into.
[[gnu::always_inline]] inline FastStepOutcome Step(ModelState& s, RootFinderState& rf, const StepConstants& constants) {
  const Real previousUpper = StartDriverScan(s);
  double expU = 0.0;
  if (Search(s, rf, previousUpper, constants, &expU) == SearchOutcome::kRangeLimit) {
    return FastStepOutcome::kRangeLimit;
  }
  return PlainEulerUpdate(s, expU, constants) ? FastStepOutcome::kStepped : FastStepOutcome::kPotentialFound;
}

CELL_FOR_AVX2 FastStepOutcome StepForAvx2(ModelState& s, RootFinderState& rf, const StepConstants& constants) {
  return Step(s, rf, constants);
}
CELL_FOR_BASELINE FastStepOutcome StepForBaseline(ModelState& s, RootFinderState& rf, const StepConstants& constants) {
  return Step(s, rf, constants);
}

}  // namespace

FastStepOutcome FastEulerStep(ModelState& s, RootFinderState& rf, const StepConstants& constants, InstructionSet isa) {
  if (isa == InstructionSet::kAvx2) return StepForAvx2(s, rf, constants);
  return StepForBaseline(s, rf, constants);
}

SearchOutcome FastPotentialSearch(ModelState& s, RootFinderState& rf, Real previousUpper, const StepConstants* given,
                                  double* expU, InstructionSet isa) {
  if (given == nullptr) {
    const StepConstants own = StepConstantsOf(s);
    return FastPotentialSearch(s, rf, previousUpper, &own, expU, isa);
  }
  if (isa == InstructionSet::kAvx2) return SearchForAvx2(s, rf, previousUpper, *given, expU);
  return SearchForBaseline(s, rf, previousUpper, *given, expU);
}

}  // namespace cell
