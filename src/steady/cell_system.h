// The cell's steady-state equations, reduced by the quantity its dynamics
// conserve.
//
// The unknowns are amounts per unit of impermeant anion, m_x = x / AV for
// each internal concentration x (AV: the anion's concentration). Water
// follows the ions so that the inside stays at the external osmolarity E:
// the concentrations sum to E - AV, so 1/AV = (1 + m_na + m_k + m_l +
// m_cl) / E and x = m_x AV; the volume per unit of anion is VA = A / AV.
// The amounts change as dm_x/dt = J_x / AV (J_x the net inflow of x).
//
// At the zero-current potential the net charge inflow Jna + Jk + Jl - Jcl
// is zero (the cotransporters and the exchanger carry no charge, and the
// current balance is the channels' and pumps' charge flow), so
// m_cl - m_na - m_k - m_l is constant: the mean charge z of the impermeant
// anion, z = (cl - na - k - l) / AV, the state's anion charge. The Euler
// step keeps it too (it scales the net ionic charge and AV by one factor).
// So the unknowns are y = (m_na, m_k, m_l), chloride follows from z, and
// the equations are Jna = Jk = Jl = 0 (then Jcl = 0 as well).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "model/model_state.h"
#include "solver/scan_bracket.h"
#include "steady/steady_system.h"

namespace cell::steady {

// The potential search interval of a run (its scan starts at -6.5 and
// ends at the scan's upper limit).
inline constexpr double kLowestPotential = -6.5;
inline constexpr double kHighestPotential = scanUpperLimit;

// The amounts y and the anion charge z of a state's concentrations and AV.
struct Amounts {
  Eigen::Vector3d y;
  double charge = 0.0;
};
Amounts AmountsOf(const ModelState& s);

class CellSystem : public SteadySystem {
 public:
  // The cell with the parameters of `s` and anion charge `charge`; with
  // `parameter` (a file position of a parameter that may change during a
  // run) p is that parameter, otherwise p is ignored and Fp is 0.
  CellSystem(const ModelState& s, double charge, std::optional<std::size_t> parameter = std::nullopt);

  int Size() const override { return 3; }
  // F = (Jna, Jk, Jl) at the zero-current potential, with exact derivatives
  // in y and p (the potential differentiated through its equation);
  // rateFactor = 1/AV. Fails where an amount would be negative, where no
  // potential in -6.5..0.2 balances the current, or where a value is not
  // finite.
  bool Evaluate(const Eigen::VectorXd& y, double p, Evaluation& e, std::string& failure) override;

  // The state at (y, p): the parameters, the concentrations, A = 1, AV,
  // VA, z, U and the rates (ComputeRates). Evaluate must succeed at (y, p).
  ModelState StateAt(const Eigen::VectorXd& y, double p);

  // Evaluations of the zero-current function, for benchmarks.
  long zeroCurrentEvaluations() const { return zeroCurrentEvaluations_; }

 private:
  // The parameters, the continued one at the p of the last evaluation.
  ModelState cell_;
  double charge_;
  std::optional<std::size_t> parameter_;
  long zeroCurrentEvaluations_ = 0;
  double lastPotential_ = 0.0;
};

}  // namespace cell::steady
