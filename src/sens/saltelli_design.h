// Saltelli's sampling scheme for Sobol indices: two independent N x k sample
// matrices A and B from a 2k-dimensional Sobol sequence, and for each factor
// i the matrix AB_i, which is A with column i taken from B: N (k + 2) runs.
//
// The runs are numbered group by group: group j (0 <= j < N) holds row j of
// A, of B and of AB_1 .. AB_k, in that order, so run n is role n mod (k + 2)
// of group n / (k + 2). A group is the unit the estimators keep or drop.
#pragma once

#include <boost/random/sobol.hpp>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cell::sens {

struct SaltelliDesign {
  std::size_t factors = 1;    // k >= 1
  std::uint64_t samples = 1;  // N >= 1
};

inline std::uint64_t GroupSize(const SaltelliDesign& design) { return design.factors + 2; }
inline std::uint64_t RunCount(const SaltelliDesign& design) { return design.samples * GroupSize(design); }

// Roles of the runs in a group: A, B, then AB_i at kAB + i.
inline constexpr std::uint64_t kRoleA = 0;
inline constexpr std::uint64_t kRoleB = 1;
inline constexpr std::uint64_t kRoleAB = 2;

// The unit points of the runs. Row j of A is the first k coordinates of
// point j of Boost.Random's `sobol` sequence (which leaves out the all-zero
// point that starts the sequence), row j of B the last k; a coordinate x of
// the generator is UnitFromBits(x), the fraction x / 2^64 rounded down to 53
// bits: cellsweep's Sobol sample over the same 2k ranges has the same points. Points can be asked for in any order;
// asking for the runs of one group together is cheapest.
class SaltelliPoints {
 public:
  explicit SaltelliPoints(const SaltelliDesign& design);

  // The k coordinates in [0, 1) of run `run` (< RunCount).
  const std::vector<double>& UnitPoint(std::uint64_t run);

 private:
  SaltelliDesign design_;
  boost::random::sobol sobol_;
  std::uint64_t group_ = 0;
  bool haveGroup_ = false;
  std::vector<double> row_;    // 2k coordinates of the group's Sobol point
  std::vector<double> point_;  // the run's k coordinates
};

}  // namespace cell::sens
