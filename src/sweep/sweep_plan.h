// The points of a sweep: the cartesian product of the varied values, their
// numbering, the parameters of each point and the points of a shard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sweep/parameters.h"

namespace cell::sweep {

// One --vary: a parameter (file position) and its values in SPEC order.
struct Axis {
  std::size_t parameter;
  std::vector<double> values;
};

// The axes in the order of the --vary options.
struct SweepPlan {
  std::vector<Axis> axes;
  std::vector<std::string> warnings;  // SPECs that are valid but look mistaken (VaryWarning)
};

// Most points a sweep may have.
inline constexpr std::uint64_t kMaxGridPoints = 100'000'000;

// Builds the plan from "NAME=SPEC" texts in command-line order. Throws
// UsageError for a text without "=", an unknown NAME, a NAME given twice, a
// bad SPEC (ParseVaryValues) and more than kMaxGridPoints points in all.
SweepPlan BuildPlan(const std::vector<std::string>& varies);

// The number of points, 1 when nothing is varied.
std::uint64_t PointCount(const SweepPlan& plan);

// The value index on each axis of point p (p < PointCount): the points are
// numbered like nested loops over the axes in --vary order, the last axis
// innermost, so p = (...(i1 * n2 + i2) * n3 + i3 ...).
std::vector<std::size_t> ValueIndices(const SweepPlan& plan, std::uint64_t point);

// Shard `index` of `count` (0 <= index < count) holds the points whose
// number is congruent to index modulo count.
struct Shard {
  std::uint64_t index = 0;
  std::uint64_t count = 1;
};

// How many of `total` points belong to the shard, and the k-th of them.
std::uint64_t ShardSize(std::uint64_t total, const Shard& shard);
inline std::uint64_t ShardPoint(const Shard& shard, std::uint64_t k) { return shard.index + k * shard.count; }

}  // namespace cell::sweep
