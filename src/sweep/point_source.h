// Where the points of a sweep come from: anything that yields the full set
// of 24 parameter values for a point number. The grids and samples of
// cellsweep are one kind (Design); other programs bring their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sweep/parameters.h"

namespace cell::sweep {

// The 24 values of a parameter file in file order; hp holds an integer.
using ParameterValues = std::array<double, kParameterCount>;

// The bounds of a --points file: its bytes (it is kept whole in memory and
// in the database) and the bytes of one line.
inline constexpr std::uint64_t kMaxPointsFileBytes = std::uint64_t{1} << 28;
inline constexpr std::uint64_t kMaxPointsFileLineBytes = std::uint64_t{1} << 16;

// One parameter a design varies, as the sweep database records it.
struct VariedParameter {
  std::size_t parameter = 0;              // file position 0..23
  std::string kind;                       // "grid", "random", "lhs", "sobol", "points", or a program's own
  std::string specification;              // as given: "0.01:0.05:5", "1e-9:1e-6:log", a column name
  std::optional<std::uint64_t> valueCount;  // values of a grid axis; none for a sample
};

// What identifies a design. Two sweeps with equal identities (and equal base
// files and program versions) have the same points, so one may resume or
// complete the other.
struct DesignIdentity {
  std::string design;                 // one line, e.g. "grid 5 x 3" or "grid 2 x sobol:1000"
  std::optional<std::string> sample;  // "sobol:1000", "lhs:50", "random:10"
  std::optional<std::uint64_t> seed;
  std::optional<std::string> pointsFile;  // the bytes of a --points file
  std::vector<VariedParameter> varied;    // in point-numbering order
  std::uint64_t pointCount = 0;
};

// A source of points. Values() is const and safe to call from many threads
// at once, for any point in any order; the values of a point never depend on
// which other points were asked for before.
class PointSource {
 public:
  virtual ~PointSource() = default;
  virtual std::uint64_t PointCount() const = 0;
  // Sets the varied entries of `values` for point p < PointCount(); the
  // others keep what the caller put there (the base file's values).
  virtual void Values(std::uint64_t point, ParameterValues& values) const = 0;
  virtual DesignIdentity Identity() const = 0;
};

}  // namespace cell::sweep
