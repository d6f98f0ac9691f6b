// Profile-likelihood intervals: each fitted parameter walked from the best
// fit towards both bounds, the others refitted at each point, until
// chi-square has risen by the 95% point of chi-square with one degree of
// freedom.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "fit/fitter.h"

namespace cell::fit {

// The interval of every parameter around the best fit in `result` (its
// uncertainty worked out), in parameter order; the 2p walks run side by
// side on settings.threads threads, and `walked` is called after each.
// Walks stop early once *settings.stop is set (the caller checks it).
std::vector<ProfileInterval> ProfileIntervals(const FitProblem& problem, const FitResult& result,
                                              const FitSettings& settings, const std::function<void()>& walked);

}  // namespace cell::fit
