// The values the model's formulas read, in one arithmetic, and the products
// and sums of parameters that the formulas form first.
//
// The pathways, the current balance, the rates and the Euler update are each
// written once, as templates over the arithmetic T: the checked Real (a fault
// raised where a formula forms a Real), plain double (the fast path, which
// falls back to Real wherever a value is not finite) and an automatic-
// differentiation Jet (derivatives through the same lines). Each formula is
// evaluated left to right as written, so every arithmetic forms the same
// doubles in the same order.
#pragma once

#include <cmath>

#include "model/model_state.h"

namespace cell {

// The parameters that the formulas read.
template <class T> struct CellParameters {
  T na0, k0, cl0, l0, B0;   // external concentrations
  T alpha, beta, gamma;     // pumps
  T pna, pk, pl, pcl;       // channels
  T inc, ikc, ilc;          // Na-Cl, K-Cl, Li-Cl cotransport
  T inkcc, ilkcc;           // Na-K-2Cl, Li-K-2Cl cotransport
  T kp;                     // Na-Li exchange
};

// The state that they read: the internal concentrations and the impermeant
// anion content.
template <class T> struct CellContents {
  T na, k, l, cl;
  T A;
};

template <class T> CellParameters<T> CellParametersOf(const ModelState& s) {
  return {ValueAs<T>(s.na0),  ValueAs<T>(s.k0),    ValueAs<T>(s.cl0),  ValueAs<T>(s.l0),  ValueAs<T>(s.B0),
          ValueAs<T>(s.alpha), ValueAs<T>(s.beta), ValueAs<T>(s.gamma), ValueAs<T>(s.pna), ValueAs<T>(s.pk),
          ValueAs<T>(s.pl),   ValueAs<T>(s.pcl),   ValueAs<T>(s.inc),  ValueAs<T>(s.ikc), ValueAs<T>(s.ilc),
          ValueAs<T>(s.inkcc), ValueAs<T>(s.ilkcc), ValueAs<T>(s.kp)};
}

template <class T> CellContents<T> CellContentsOf(const ModelState& s) {
  return {ValueAs<T>(s.na), ValueAs<T>(s.k), ValueAs<T>(s.l), ValueAs<T>(s.cl), ValueAs<T>(s.A)};
}

// The parts of the formulas that read parameters alone, each formed as its
// formula forms it (the same operations in the same order), so that a run,
// whose parameters do not change, can form them once (in plain doubles, see
// StepConstants). In the checked arithmetic they are expressions: a fault in
// one is raised only where a formula uses it, at that formula's place.
template <class E> struct ParameterProducts {
  E pumpShare;                        // 1 - 1/gamma, the pump terms of the current balance
  E pclCl0, pkK0, pnaNa0, plL0;       // channel products of the current balance
  E extOsm;                           // na0 + k0 + cl0 + l0 + B0, the external osmolarity
  E externalForAV;                    // k0 + na0 + cl0 + l0 + B0, that AV starts from
  E na0Cl0, k0Cl0, l0Cl0;             // the external products of the cotransport terms
  E na0K0Cl0Cl0, l0K0Cl0Cl0;
  E betaOverGamma, alphaOverGamma;    // the potassium the pumps bring in per ion
};

// Divides by gamma; with plain doubles gamma must not be 0.
template <class T> ParameterProducts<ExprOf<T>> ParameterProductsOf(const CellParameters<T>& v) {
  return {1.0 - 1.0 / v.gamma,
          v.pcl * v.cl0, v.pk * v.k0, v.pna * v.na0, v.pl * v.l0,
          v.na0 + v.k0 + v.cl0 + v.l0 + v.B0,
          v.k0 + v.na0 + v.cl0 + v.l0 + v.B0,
          v.na0 * v.cl0, v.k0 * v.cl0, v.l0 * v.cl0,
          v.na0 * v.k0 * v.cl0 * v.cl0, v.l0 * v.k0 * v.cl0 * v.cl0,
          v.beta / v.gamma, v.alpha / v.gamma};
}

// What the formulas take: the parameters, the state and the products.
// Plain doubles read the parameters and products in place, where a run
// keeps them (StepConstants).
template <class T> struct CellInputs {
  const CellParameters<T>& par;
  CellContents<T> in;
  const ParameterProducts<ExprOf<T>>& pre;
};

// The checked values of a state and the products formed from them.
struct CheckedCell {
  CellParameters<Real> par;
  CellContents<Real> in;
  ParameterProducts<RealExpr> pre;
  CellInputs<Real> inputs() const { return {par, in, pre}; }
};

inline CheckedCell CheckedCellOf(const ModelState& s) {
  const CellParameters<Real> par = CellParametersOf<Real>(s);
  return {par, CellContentsOf<Real>(s), ParameterProductsOf(par)};
}

}  // namespace cell
