// Writing the text files of one stored point again.
#pragma once

#include <cstdint>
#include <string>

#include "sweep/store.h"

namespace cell::sweep {

struct ShownPoint {
  std::string datap;  // the parameter file cellsweep ran
  std::string resp;   // the result file cellbalance writes for it
};

// Runs point `point` of `store` again from its stored parameter values
// and the stored base file's title, and checks that the run reproduces
// the stored result bit for bit (outcome, fault code, records, final
// state, every record and flux). Throws std::runtime_error when the point
// is not stored or the run does not reproduce it, saying what differs.
ShownPoint ShowPoint(const SweepStore& store, std::uint64_t point);

}  // namespace cell::sweep
