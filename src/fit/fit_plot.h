// The picture of a fit: the measurements with their error bars over the
// fitted time course, one panel per measured column, and a panel of the
// residuals.
#pragma once

#include <string>

#include "fit/fit_problem.h"
#include "fit/fitter.h"

namespace cell::fit {

// Draws the best fit of `result` into dir/fit.png, dir/fit.svg and
// dir/fit.pdf, each complete or absent. Throws plot::PlotError when a
// picture cannot be drawn or written.
void DrawFitPictures(const std::string& dir, const FitProblem& problem, const FitResult& result,
                     const std::string& dataName);

}  // namespace cell::fit
