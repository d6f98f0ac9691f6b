// The designs of cellsweep: a cartesian grid (--vary), crossed with at most
// one of a random, Latin-hypercube or Sobol sample (--sample, --range,
// --seed) or a table of points made elsewhere (--points).
//
// Numbering: the grid is the outer loop, the sample or table the inner one:
// point p is grid point p / M with sample point p % M, M the sample size (or
// the table's rows; 1 without either). Grid points are numbered as nested
// loops over the --vary axes, the last innermost.
//
// Sample point s (0 <= s < N) in dimension d (the d-th --range) is a number
// u in [0, 1), mapped onto the range:
//   FROM:TO       FROM + (TO - FROM) * u
//   FROM:TO:log   10^(log10(FROM) + (log10(TO) - log10(FROM)) * u)
//   hp            FROM + floor((TO - FROM + 1) * u), an integer in FROM..TO
// and u is
//   random  the d-th draw of point s's own generator;
//   lhs     (stratum + draw) / N, where stratum = P_d(s) and P_d is a keyed
//           permutation of 0..N-1, one per dimension, so every one of the N
//           strata of every dimension holds exactly one point;
//   sobol   coordinate d of point s of Boost.Random's Sobol sequence in
//           as many dimensions as there are ranges (boost::random::sobol,
//           after seed(s)); the seed does not change Sobol points.
// "Point s's own generator" is std::mt19937_64 seeded with
// std::seed_seq{seed mod 2^32, seed / 2^32, s mod 2^32, s / 2^32}: both are
// specified bit for bit by the C++ standard, so the same seed gives the
// same points on every machine, for any -j and any shard. A draw is the
// generator's next 64-bit output x, as u = (x >> 11) * 2^-53.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unit_interval.h"
#include "sweep/point_source.h"
#include "sweep/sweep_plan.h"

namespace cell::sweep {

// Most points a sweep may have, grid and sample together.
inline constexpr std::uint64_t kMaxSweepPoints = kMaxGridPoints;

enum class SampleKind { kRandom, kLhs, kSobol };

struct SampleRange {
  std::size_t parameter = 0;
  double from = 0.0, to = 0.0;
  bool log = false;
  std::string specification;  // as given after NAME=
};

// The design options of a command line, as given.
struct DesignOptions {
  std::vector<std::string> varies;            // NAME=SPEC
  std::optional<std::string> sample;          // KIND:N
  std::vector<std::string> ranges;            // NAME=FROM:TO[:log]
  std::optional<std::uint64_t> seed;
  std::optional<std::string> pointsFile;      // the bytes of a --points file
  std::string pointsFileName;                 // for messages
};

// A table of points: the named parameters' values, row by row.
struct PointsTable {
  std::vector<std::size_t> parameters;  // the columns
  std::vector<double> values;           // rows * parameters.size(), row by row
  std::uint64_t rows = 0;
};

// Reads a --points file: RFC 4180 CSV (comma-separated, optional double
// quotes, CR LF or LF row ends), a header of parameter names, then one row
// per point with a number for each column (written as for --vary). Throws
// UsageError naming the file, row and column of the first problem: an
// unknown or repeated name, a row with too few or too many fields, a value
// that is not a number, cannot be written to a parameter file or is not an
// integer for hp; no rows at all.
PointsTable ParsePointsFile(const std::string& bytes, const std::string& name);

class Design final : public PointSource {
 public:
  // Checks every option and throws UsageError for a mistake: a SPEC or
  // range that does not parse, a parameter both in the grid and in the
  // sample or the table, --range or --seed without --sample, --sample
  // without --range, --sample together with --points, a sample size outside
  // 1..10^8, a log range with an end <= 0, FROM > TO, more than 10^8 points.
  explicit Design(const DesignOptions& options);

  std::uint64_t PointCount() const override { return pointCount_; }
  void Values(std::uint64_t point, ParameterValues& values) const override;
  DesignIdentity Identity() const override;

  const SweepPlan& grid() const { return grid_; }

 private:
  double SampleValue(std::uint64_t s, std::size_t d, const std::vector<double>& u) const;
  void SampleUnits(std::uint64_t s, std::vector<double>& u) const;

  DesignOptions options_;
  SweepPlan grid_;
  std::uint64_t gridCount_ = 1;
  std::optional<SampleKind> kind_;
  std::uint64_t sampleCount_ = 0;  // N of the sample, or the table's rows; 0 for neither
  std::uint64_t seed_ = 0;
  std::vector<SampleRange> ranges_;
  std::optional<PointsTable> table_;
  std::uint64_t pointCount_ = 1;
  struct SobolPrototype;
  std::shared_ptr<const SobolPrototype> sobol_;
};

// The options that rebuild a design from what a database says of it;
// nullopt when a varied parameter's kind is none of cellsweep's (the
// database was written by another program's point source).
std::optional<DesignOptions> DesignOptionsOf(const DesignIdentity& identity);

// The LHS permutation of 0..n-1 for dimension `dimension` under `seed`:
// a four-round Feistel network on the smallest power of four >= n, keyed
// by splitmix64 of (seed, dimension, round), walked until it falls below
// n. Exposed for the tests.
std::uint64_t LhsPermutation(std::uint64_t index, std::uint64_t n, std::uint64_t seed, std::size_t dimension);

// UnitFromBits, the u of a draw, is in base/unit_interval.h.
using cell::UnitFromBits;

}  // namespace cell::sweep
