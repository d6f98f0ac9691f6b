// The fits from several starts: each start fitted on its own, side by side.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fit/fitter.h"

namespace cell::fit {

// Fits from each of `starts` (parameter values, StartingPoints), on
// settings.threads threads; `fitted` is called after each. No start begins
// once *settings.stop is set (the caller checks it), and the ones running
// end at their next iteration.
std::vector<StartOutcome> FitStarts(const FitProblem& problem, const std::vector<std::vector<double>>& starts,
                                    const FitSettings& settings, const std::function<void()>& fitted);

}  // namespace cell::fit
