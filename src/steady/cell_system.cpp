/*
 * Evaluates the cell's net inflows and their exact derivatives for given ion amounts and one
 * parameter. Dual numbers carry five derivative slots: the three amounts, the parameter and the
 * potential. The potential is first solved in plain doubles; its dependence on the other four
 * slots is then added by implicit differentiation, so the inflows come out with total derivatives.
 * Each solved potential is the centre of the next search.
 */
#include "steady/cell_system.h"

#include <algorithm>
#include <cmath>

#include <ceres/jet.h>

#include "model/parameters.h"
#include "model/rates.h"
#include "solver/root_finder.h"
#include "steady/cell_equations.h"

namespace cell::steady {

namespace {

// Derivatives in the three unknowns, the parameter and the potential.
constexpr int kY = 3, kP = 3, kU = 4;
using Jet = ceres::Jet<double, 5>;

// The half width of the bracket tried first around the last potential.
constexpr double kNearBracket = 1e-3;

CellContents<double> ValuesOf(const CellContents<Jet>& in) { return {in.na.a, in.k.a, in.l.a, in.cl.a, in.A.a}; }

}  // namespace

Amounts AmountsOf(const ModelState& s) {
  const double AV = s.AV.v;
  Amounts a;
  a.y = Eigen::Vector3d(s.na.v / AV, s.k.v / AV, s.l.v / AV);
  // Chosen so that chloride follows from y: na 30, k 150, l 0, cl 80 and AV 50 give charge -2, and
  // 0.6 + 3 + 0 - 2 = 1.6 = 80/50.
  a.charge = (s.cl.v - s.na.v - s.k.v - s.l.v) / AV;
  return a;
}

CellSystem::CellSystem(const ModelState& s, double charge, std::optional<std::size_t> parameter)
    : cell_(s), charge_(charge), parameter_(parameter) {
  // Clamping keeps the narrow bracket in Evaluate from being empty when the state's U lies outside
  // the search interval.
  lastPotential_ = std::clamp(s.U.v, kLowestPotential, kHighestPotential);
}

bool CellSystem::Evaluate(const Eigen::VectorXd& y, double p, Evaluation& e, std::string& failure) {
  // Written into the stored state too, because the plain-double root search below and StateAt read
  // the parameter from there.
  if (parameter_) cell_.*kParameters[*parameter_].field = p;
  CellParameters<Jet> par = CellParametersOf<Jet>(cell_);
  if (parameter_) {
    par.*CellParameterField<Jet>(kParameters[*parameter_].name) = Jet(p, kP);
  }
  const Jet mNa(y[0], 0), mK(y[1], 1), mL(y[2], 2);
  const Jet mCl = mNa + mK + mL + charge_;
  // The negated comparisons reject NaN as well as negative amounts.
  if (!(y.array() >= 0.0).all() || !(mCl.a >= 0.0)) {
    failure = "an internal amount would be negative";
    return false;
  }
  if (par.gamma.a == 0.0) {
    failure = "gamma is 0 (the pumps' stoichiometry divides by it)";
    return false;
  }
  const Jet E = ExternalOsmolarity(par);
  if (!(E.a > 0.0) || !std::isfinite(E.a)) {
    failure = "the external osmolarity is not positive";
    return false;
  }
  const Jet inverseAV = (1.0 + mNa + mK + mL + mCl) / E;
  CellContents<Jet> in{mNa / inverseAV, mK / inverseAV, mL / inverseAV, mCl / inverseAV, Jet(1.0)};

  // The zero-current potential of these contents, in plain doubles, first
  // in a narrow bracket about the last one.
  const CellParameters<double> parD = CellParametersOf<double>(cell_);
  const CellContents<double> inD = ValuesOf(in);
  auto f = [&](double u) {
    ++zeroCurrentEvaluations_;
    return ZeroCurrentOf(parD, inD, u);
  };
  double a = std::max(kLowestPotential, lastPotential_ - kNearBracket);
  double b = std::min(kHighestPotential, lastPotential_ + kNearBracket);
  double fa = f(a), fb = f(b);
  // A NaN product also leads to the full interval. A product of 0 passes, since one end may
  // already be a root.
  if (!(fa * fb <= 0.0)) {
    a = kLowestPotential, b = kHighestPotential;
    fa = f(a), fb = f(b);
  }
  if (!std::isfinite(fa) || !std::isfinite(fb)) {
    failure = "the current balance is not finite (an arithmetic fault)";
    return false;
  }
  if (fa * fb > 0.0) {
    failure = "no potential in -6.5..0.2 balances the current (a range limit)";
    return false;
  }
  // With tolerance 0 and a fixed precision value, the root's accuracy does not depend on how many
  // calls came before.
  const double u = fa == 0.0 ? a : fb == 0.0 ? b : ZeroinFromEnds<double>(0x1p-53, a, b, fa, fb, 0.0, f);
  lastPotential_ = u;

  // The potential's derivatives through its equation: f(y, p, u(y, p)) = 0
  // gives du = -(df/dy, df/dp) / (df/du).
  ++zeroCurrentEvaluations_;
  const Jet fu = ZeroCurrentOf(par, in, Jet(u, kU));
  const double dfdu = fu.v[kU];
  if (!(dfdu != 0.0) || !std::isfinite(dfdu)) {
    failure = "the current balance does not change with the potential at U = " + std::to_string(u);
    return false;
  }
  Jet U(u);
  // Slot kU of U stays 0, because the potential is no longer independent. If df/dy0 is 2 and df/du
  // is 4, U changes by -0.5 per unit of y0.
  U.v.head<4>() = -fu.v.head<4>() / dfdu;
  const NetInflowsIn<Jet> j = NetInflowsAt(par, in, U);

  const Jet F[3] = {j.Jna, j.Jk, j.Jl};
  e.F.resize(3);
  e.Fy.resize(3, 3);
  e.Fp.resize(3);
  for (int i = 0; i < 3; ++i) {
    e.F[i] = F[i].a;
    e.Fy.row(i) = F[i].v.head<kY>().transpose();
    e.Fp[i] = parameter_ ? F[i].v[kP] : 0.0;
  }
  e.rateFactor = inverseAV.a;
  if (!e.F.allFinite() || !e.Fy.allFinite() || !e.Fp.allFinite() || !std::isfinite(e.rateFactor)) {
    failure = "a net inflow is not finite (an arithmetic fault)";
    return false;
  }
  return true;
}

ModelState CellSystem::StateAt(const Eigen::VectorXd& y, double p) {
  Evaluation e;
  std::string failure;
  // Called for what it leaves behind: p in cell_ and the root in lastPotential_, both read below.
  // This is why it must succeed at (y, p).
  Evaluate(y, p, e, failure);
  ModelState s = cell_;
  const double mCl = y[0] + y[1] + y[2] + charge_;
  const double E = ExternalOsmolarity(CellParametersOf<double>(s));
  const double inverseAV = (1.0 + y[0] + y[1] + y[2] + mCl) / E;
  s.na = y[0] / inverseAV;
  s.k = y[1] / inverseAV;
  s.l = y[2] / inverseAV;
  s.cl = mCl / inverseAV;
  s.A = 1.0;
  s.U = lastPotential_;
  ComputeRates(s);
  return s;
}

}  // namespace cell::steady
