#include "fit/start_design.h"

#include <boost/random/sobol.hpp>
#include <cmath>

namespace cell::fit {

std::vector<std::vector<double>> SobolPoints(std::size_t dimensions, std::size_t count) {
  // Boost's engine leaves out the corner point and yields each point's
  // coordinates one after another as 64-bit fractions of 2^64; the top 53
  // bits make a double in [0, 1) exactly.
  boost::random::sobol engine(dimensions);
  std::vector<std::vector<double>> points(count, std::vector<double>(dimensions));
  for (std::vector<double>& point : points) {
    for (double& x : point) x = static_cast<double>(engine() >> 11) * 0x1p-53;
  }
  return points;
}

}  // namespace cell::fit
