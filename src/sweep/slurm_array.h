// The shard a task of a Slurm job array runs, from the variables Slurm sets
// in the task's environment.
#pragma once

#include <functional>
#include <string>

#include "sweep/sweep_plan.h"

namespace cell::sweep {

// Looks up an environment variable: its value, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Shard I of N for the task of a job array: N is SLURM_ARRAY_TASK_COUNT and
// I is SLURM_ARRAY_TASK_ID less SLURM_ARRAY_TASK_MIN, divided by
// SLURM_ARRAY_TASK_STEP, so that --array=0-63, --array=1-64 and
// --array=0-126:2 all number their tasks 0 to 63. Throws UsageError naming
// every missing variable of ID, MIN and COUNT (outside an array job none is
// set), naming a variable that is not a whole number, for an array that is
// not an evenly spaced range (--array=1,5,9: its task ids are not 0..N-1 in
// any order), and for a one-task array whose task id is not 0
// (--array=7 would run the whole sweep, not shard 7 of a larger array).
Shard SlurmArrayShard(const EnvironmentLookup& lookup);

// The directory a shard writes under the sweep's output directory:
// "shard-0007-of-0064", both numbers with as many digits as N, at least 4.
std::string ShardDirName(const Shard& shard);

}  // namespace cell::sweep
