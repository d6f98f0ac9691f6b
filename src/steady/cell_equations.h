// The cell's equations in any arithmetic (double, ceres::Jet), from the
// model's templated formulas: the zero-current function and the net
// inflows at a given potential. The only place where this folder reads the
// model's formulas.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "model/cell_values.h"
#include "model/current_balance.h"
#include "model/rates.h"

namespace cell::steady {

// The model's current balance f(u) (zero at the membrane potential) for
// the parameters `par` and the contents `in`.
template <class T> T ZeroCurrentOf(const CellParameters<T>& par, const CellContents<T>& in, T u) {
  const ParameterProducts<ExprOf<T>> pre = ParameterProductsOf(par);
  return ZeroCurrent(CellInputs<T>{par, in, pre}, u);
}

// The four net inflows (inward positive) at potential u.
template <class T> NetInflowsIn<T> NetInflowsAt(const CellParameters<T>& par, const CellContents<T>& in, T u) {
  const ParameterProducts<ExprOf<T>> pre = ParameterProductsOf(par);
  return NetInflowsOf(CellInputs<T>{par, in, pre}, ChannelFactorsAt(u));
}

// The external osmolarity na0 + k0 + cl0 + l0 + B0, as the rates form it.
template <class T> T ExternalOsmolarity(const CellParameters<T>& par) { return ParameterProductsOf(par).extOsm; }

// The field of CellParameters that holds the parameter of that name (a
// name of kParameters that may change during a run); nullptr for the
// others.
template <class T> using ParameterField = T CellParameters<T>::*;
template <class T> ParameterField<T> CellParameterField(std::string_view name) {
  using P = CellParameters<T>;
  static constexpr std::array<std::pair<std::string_view, ParameterField<T>>, 18> kFields = {{
      {"na0", &P::na0},     {"k0", &P::k0},       {"cl0", &P::cl0},   {"l0", &P::l0},   {"B0", &P::B0},
      {"alpha", &P::alpha}, {"beta", &P::beta},   {"gamma", &P::gamma}, {"pna", &P::pna}, {"pk", &P::pk},
      {"pl", &P::pl},       {"pcl", &P::pcl},     {"inc", &P::inc},   {"ikc", &P::ikc}, {"ilc", &P::ilc},
      {"inkcc", &P::inkcc}, {"ilkcc", &P::ilkcc}, {"kp", &P::kp},
  }};
  for (const auto& [fieldName, field] : kFields) {
    if (fieldName == name) return field;
  }
  return nullptr;
}

}  // namespace cell::steady
