/*
 * Turns the environment of a Slurm array task into a shard, and a shard into a directory name.
 * SlurmArrayShard reads the variables through the given lookup, checks that the task numbers are
 * evenly spaced, and numbers the tasks from 0 whatever the array's first number or step. Anything
 * else is a usage error, so no task runs a wrong part of the sweep.
 */
#include "sweep/slurm_array.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/plain_number.h"
#include "base/usage_error.h"

namespace cell::sweep {

namespace {

// A variable's value as a whole number >= 0, nullopt when it is not set;
// a usage error when it is set to anything else.
std::optional<std::uint64_t> Variable(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr) return std::nullopt;
  const std::optional<std::uint64_t> number = ParseWholeNumber(value);
  if (!number) throw UsageError("--shard slurm: " + std::string(name) + " is '" + std::string(value) + "', not a whole number");
  return number;
}

}  // namespace

Shard SlurmArrayShard(const EnvironmentLookup& lookup) {
  const std::optional<std::uint64_t> id = Variable(lookup, "SLURM_ARRAY_TASK_ID");
  const std::optional<std::uint64_t> min = Variable(lookup, "SLURM_ARRAY_TASK_MIN");
  const std::optional<std::uint64_t> count = Variable(lookup, "SLURM_ARRAY_TASK_COUNT");
  // Gathers every missing name first, so that one error lists them all.
  std::string missing;
  auto need = [&](const std::optional<std::uint64_t>& value, const char* name) {
    if (!value) missing += (missing.empty() ? "" : ", ") + std::string(name);
  };
  need(id, "SLURM_ARRAY_TASK_ID");
  need(min, "SLURM_ARRAY_TASK_MIN");
  need(count, "SLURM_ARRAY_TASK_COUNT");
  if (!missing.empty()) {
    throw UsageError("--shard slurm needs a task of a Slurm job array (sbatch --array), but " + missing +
                     (missing.find(',') == std::string::npos ? " is" : " are") + " not set");
  }
  const std::uint64_t step = Variable(lookup, "SLURM_ARRAY_TASK_STEP").value_or(1);
  const std::optional<std::uint64_t> max = Variable(lookup, "SLURM_ARRAY_TASK_MAX");
  const std::string task = "task " + std::to_string(*id) + " of an array of " + std::to_string(*count) + " from " +
                           std::to_string(*min);
  // The order matters: step < 1 is tested before the divisions, and *id < *min before the unsigned
  // subtraction, which would wrap. For tasks 1-7 with step 2 the count is 4, and (7 - 1) / 2 + 1 =
  // 4 agrees. Tasks 1, 3 and 7 with step 1 would need a count of 7, not 3, and are refused.
  if (*count < 1 || step < 1 || *id < *min || (*id - *min) % step != 0 || (*id - *min) / step >= *count ||
      (max && (*max < *min || (*max - *min) % step != 0 || (*max - *min) / step + 1 != *count))) {
    throw UsageError("--shard slurm: " + task +
                     " is not one of evenly spaced tasks; submit the array as a range, --array=FIRST-LAST");
  }
  // Task 0 alone is accepted as shard 0 of 1.
  if (*count == 1 && *id != 0) {
    throw UsageError("--shard slurm: task " + std::to_string(*id) +
                     " is the only task of its array and would run the whole sweep; "
                     "requeue a failed task of the sweep's array instead (scontrol requeue JOBID_" +
                     std::to_string(*id) + ")");
  }
  // Task 5 of 1-7 with step 2 gives (5 - 1) / 2 = 2, shard 2 of 4.
  return {(*id - *min) / step, *count};
}

std::string ShardDirName(const Shard& shard) {
  // Index and count share one width, at least 4, so names of one array sort by index:
  // shard-0002-of-0012, or shard-00002-of-20000.
  const std::size_t width = std::max<std::size_t>(4, std::to_string(shard.count).size());
  auto padded = [width](std::uint64_t n) {
    std::string text = std::to_string(n);
    // The min keeps the unsigned subtraction from wrapping when the text is longer than the width.
    return std::string(width - std::min(width, text.size()), '0') + text;
  };
  return "shard-" + padded(shard.index) + "-of-" + padded(shard.count);
}

}  // namespace cell::sweep
