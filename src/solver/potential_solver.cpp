/*
 * Repeats the root search on the zero-current function over one fixed bracket with shrinking
 * tolerances, keeping the last root.
 */
#include "solver/potential_solver.h"

#include "model/current_balance.h"

namespace cell {

void SolvePotential(ModelState& s, RootFinderState& rf) {
  auto f = [&](Real u) {
    ++rf.evaluations;
    return CurrentBalance(s, u);
  };
  Real tol = 0.1;
  for (int run = 0; run < 10; ++run) {
    tol = tol * 0.1;
    s.U = Zeroin(rf.machEps, s.unach, s.ukon, tol, f);
  }
}

}  // namespace cell
