// cellbalance: reads datap.txt, writes resp.txt, in the working directory.
#include <cstdio>

#include "run/simulation.h"

int main() {
  const cell::RunOutcome outcome = cell::RunSimulation(cell::RunPlace{});
  if (!outcome.consoleLine.empty()) {
    std::fwrite(outcome.consoleLine.data(), 1, outcome.consoleLine.size(), stdout);
    std::fflush(stdout);
  }
  return outcome.exitStatus;
}
