// A small sweep whose points end in every way a run can: a base without
// channels but chloride's, varied so that the points fault, hit the range
// limit before the first record and later, turn steady and run to the end.
#pragma once

#include <string>
#include <vector>

namespace sweeptest {

// The base, written as base.txt by the tests that use it.
inline const std::string kOutcomesBase =
    "outcomes\r\n140 5.8 116 1.0 48.2\r\n1\r\n38 158 0.5 48\r\n0.05 0.039 1.5\r\n0 0 0 0.0227\r\n"
    "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001\r\n20\r\nend\r\n";

// Its 16 points, one for each combination of the four parameters' values.
inline const std::vector<std::string> kOutcomesVaries = {"--vary", "pcl=0,0.0227", "--vary", "gamma=0,1.5",
                                                         "--vary", "hp=0,20",      "--vary", "pk=0,0.0284"};

// cellsweep's arguments for the 16 points from base.txt, after `first`.
inline std::vector<std::string> OutcomesSweep(std::vector<std::string> first) {
  first.insert(first.end(), {"--base", "base.txt"});
  first.insert(first.end(), kOutcomesVaries.begin(), kOutcomesVaries.end());
  return first;
}

}  // namespace sweeptest
