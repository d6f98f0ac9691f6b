// Writing the text files of one stored point again.
#pragma once

#include <cstdint>
#include <string>

#include "sweep/store.h"

namespace cell::sweep {

struct ShownPoint {
  std::string datap;  // the parameter file cellsweep ran
  std::string resp;   // the result file cellbalance writes for it
  // A sweep of a protocol: `resp` holds the protocol run's course.csv
  // (as cellrun writes it), and datap the parameters before the first change.
  bool course = false;
};

// Runs point `point` of `store` again from its stored parameter values
// and the stored base file's title (through the stored protocol, if any), and checks that the run reproduces
// the stored result bit for bit (outcome, fault code, records, final
// state, every record and flux). Throws std::runtime_error when the point
// is not stored or the run does not reproduce it, saying what differs.
ShownPoint ShowPoint(const SweepStore& store, std::uint64_t point);

}  // namespace cell::sweep
