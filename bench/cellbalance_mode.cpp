// cellbalance's run (datap.txt in the working directory, resp.txt there)
// with a chosen potential search, for bench/step_instructions.sh:
//   build-release/bench/cellbalance_mode fast|baseline|literal
// fast is cellbalance itself; baseline the fast search and the plain update
// in the code of every x86-64 processor, as a processor without AVX2 runs
// them; literal the scan and ten root-finder runs in checked arithmetic.
// Linked statically, as cellbalance is. Exit status: the run's.
#include <cstdio>
#include <string_view>

#include "run/file_run.h"

int main(int argc, char** argv) {
  const std::string_view name = argc == 2 ? argv[1] : "";
  cell::PotentialSearchMode mode = cell::PotentialSearchMode::kFast;
  if (name == "baseline") {
    mode = cell::PotentialSearchMode::kFastBaseline;
  } else if (name == "literal") {
    mode = cell::PotentialSearchMode::kLiteral;
  } else if (name != "fast") {
    std::fputs("usage: cellbalance_mode fast|baseline|literal\n", stderr);
    return 2;
  }
  cell::RunState run;
  const cell::RunOutcome outcome = cell::RunSimulation(run, cell::RunPlace{}, mode);
  std::fwrite(outcome.consoleLine.data(), 1, outcome.consoleLine.size(), stdout);
  return outcome.exitStatus;
}
