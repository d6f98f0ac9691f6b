// Starting points for a fit with several starts: a Sobol design in the unit
// cube, the same every time.
#pragma once

#include <cstddef>
#include <vector>

namespace cell::fit {

// The first `count` points of the Sobol sequence in [0, 1)^dimensions
// without its corner point 0, so the first is the cube's centre; each a
// vector of `dimensions` coordinates. Needs 1 <= dimensions <= 1000.
std::vector<std::vector<double>> SobolPoints(std::size_t dimensions, std::size_t count);

}  // namespace cell::fit
