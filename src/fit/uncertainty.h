// How well the data determine the parameters at the best fit: standard
// errors and correlations from the covariance, and the groups of
// parameters the data cannot tell apart.
#pragma once

#include "fit/fitter.h"

namespace cell::fit {

// Fills result.determined, .covarianceComputed, .covariance, .standardError,
// .correlation and .inseparable for the best fit in `result` (its internal
// coordinates, estimate and residual variance set). Parameters the data do
// not depend on are held at their values, so that the others still get
// standard errors; theirs stay undetermined.
void Uncertainty(const FitProblem& problem, FitResult& result);

}  // namespace cell::fit
