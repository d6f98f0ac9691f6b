/*
 * Turns --vary texts into axes of values and does the index arithmetic on them. BuildPlan checks
 * each text and caps the product of the axis lengths, and ValueIndices relies on the axis order it
 * sets. ShardSize works on plain counts and needs no plan.
 */
#include "sweep/sweep_plan.h"

#include "base/shortest_text.h"
#include "base/usage_error.h"
#include "sweep/vary_values.h"

namespace cell::sweep {

SweepPlan BuildPlan(const std::vector<std::string>& varies) {
  SweepPlan plan;
  std::uint64_t points = 1;
  for (const std::string& vary : varies) {
    const std::size_t equals = vary.find('=');
    if (equals == std::string::npos) throw UsageError("--vary needs NAME=SPEC, not '" + vary + "'");
    const std::string name = vary.substr(0, equals);
    const std::optional<std::size_t> parameter = ParameterIndex(name);
    if (!parameter) throw UsageError("unknown parameter '" + name + "' in --vary " + vary);
    for (const Axis& axis : plan.axes) {
      if (axis.parameter == *parameter) throw UsageError("parameter " + name + " is varied twice");
    }
    const std::string_view spec = std::string_view(vary).substr(equals + 1);
    Axis axis{*parameter, ParseVaryValues(spec, *parameter)};
    if (auto warning = VaryWarning(spec, *parameter)) plan.warnings.push_back(std::move(*warning));
    points *= axis.values.size();  // at most 10^8 times at most 10^6: no overflow
    if (points > kMaxGridPoints) throw UsageError("the sweep has more than 100,000,000 points");
    plan.axes.push_back(std::move(axis));
  }
  return plan;
}

std::uint64_t PointCount(const SweepPlan& plan) {
  std::uint64_t points = 1;
  for (const Axis& axis : plan.axes) points *= axis.values.size();
  return points;
}

std::vector<std::size_t> ValueIndices(const SweepPlan& plan, std::uint64_t point) {
  std::vector<std::size_t> indices(plan.axes.size());
  // Peels off the last axis first: with axes of 2 and 3 values, point 4 gives 4 % 3 = 1 and
  // carries 4 / 3 = 1, so the indices are {1, 1}.
  for (std::size_t a = plan.axes.size(); a-- > 0;) {
    const std::uint64_t n = plan.axes[a].values.size();
    indices[a] = static_cast<std::size_t>(point % n);
    point /= n;
  }
  return indices;
}

std::uint64_t ShardSize(std::uint64_t total, const Shard& shard) {
  // Also keeps the unsigned subtraction below from wrapping. The division rounds up: 10 points in
  // 3 shards give 4, 3 and 3.
  if (shard.index >= total) return 0;
  return (total - shard.index + shard.count - 1) / shard.count;
}

}  // namespace cell::sweep
