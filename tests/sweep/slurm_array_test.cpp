// The shard of a Slurm job-array task, from the variables Slurm sets.
#include "sweep/slurm_array.h"

#include <gtest/gtest.h>

#include <map>

#include "support/errors.h"
#include "base/usage_error.h"

namespace cell::sweep {
namespace {

using Variables = std::map<std::string, std::string>;

// Plays the environment: a name not in the map gives nullptr, as getenv does for an unset
// variable. The pointers lead into the map's own strings, which outlive the call.
Shard ShardOf(const Variables& variables) {
  return SlurmArrayShard([&](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

// What Slurm sets for task ID of --array=FIRST-LAST[:STEP], LAST a task.
Variables Task(int id, int first, int last, int step = 1) {
  // COUNT follows from the range: 0-12:4 gives 12 / 4 + 1 = 4 tasks. With LAST off the step the
  // MAX set here would be no task's ID.
  return {{"SLURM_ARRAY_TASK_ID", std::to_string(id)},
          {"SLURM_ARRAY_TASK_MIN", std::to_string(first)},
          {"SLURM_ARRAY_TASK_MAX", std::to_string(last)},
          {"SLURM_ARRAY_TASK_STEP", std::to_string(step)},
          {"SLURM_ARRAY_TASK_COUNT", std::to_string((last - first) / step + 1)}};
}

TEST(SlurmArrayShard, NumbersTheTasksOfARangeFromZero) {
  struct Case {
    Variables variables;
    std::uint64_t index, count;
  };
  // The index expected is (ID - MIN) / STEP: task 12 of 0-12:4 is shard 3 of 4, task 9 of 3-9:3 is
  // shard 2 of 3. A lone task 0 is taken as the whole sweep, unlike the lone task 7 refused below.
  const Case cases[] = {
      {Task(0, 0, 63), 0, 64},         {Task(7, 0, 63), 7, 64},         {Task(63, 0, 63), 63, 64},
      {Task(1, 1, 64), 0, 64},         {Task(64, 1, 64), 63, 64},       {Task(12, 0, 12, 4), 3, 4},
      {Task(9, 3, 9, 3), 2, 3},        {Task(0, 0, 0), 0, 1},
      // Without MAX and STEP (older Slurm): ID less MIN of COUNT.
      {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "4"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 1, 3},
  };
  for (const Case& c : cases) {
    const Shard shard = ShardOf(c.variables);
    EXPECT_EQ(shard.index, c.index) << c.variables.at("SLURM_ARRAY_TASK_ID");
    EXPECT_EQ(shard.count, c.count) << c.variables.at("SLURM_ARRAY_TASK_ID");
  }
}

TEST(SlurmArrayShard, RefusesWhatIsNotATaskOfARange) {
  // The range 1-9 by 1 would have 9 tasks, so a count of 3 gives the list away even though 5 lies
  // inside it.
  Variables list = Task(5, 1, 9);  // --array=1,5,9
  list["SLURM_ARRAY_TASK_COUNT"] = "3";
  // The tasks of this range are 0, 4, 8 and 12; 6 falls between two of them.
  Variables offStep = Task(6, 0, 12, 4);
  Variables bad = Task(1, 0, 3);
  // Digits at the front are not enough, the whole text has to be a number.
  bad["SLURM_ARRAY_TASK_COUNT"] = "4x";
  Variables noCount = Task(1, 0, 3);
  noCount.erase("SLURM_ARRAY_TASK_COUNT");
  struct Case {
    Variables variables;
    const char* message;
  };
  // Each message is a part to be found anywhere in the error's text. The first case names just
  // three variables, as MAX and STEP may be absent.
  const Case cases[] = {
      {{}, "needs a task of a Slurm job array (sbatch --array), but SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_MIN, "
           "SLURM_ARRAY_TASK_COUNT are not set"},
      {noCount, "but SLURM_ARRAY_TASK_COUNT is not set"},
      {bad, "SLURM_ARRAY_TASK_COUNT is '4x', not a whole number"},
      {list, "task 5 of an array of 3 from 1 is not one of evenly spaced tasks; submit the array as a range"},
      {offStep, "task 6 of an array of 4 from 0 is not one of evenly spaced tasks"},
      {Task(7, 7, 7), "task 7 is the only task of its array and would run the whole sweep; requeue a failed task "
                      "of the sweep's array instead (scontrol requeue JOBID_7)"},
  };
  for (const Case& c : cases) {
    const std::string message = cell::testing::ErrorMessage<UsageError>([&] { ShardOf(c.variables); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message << "\nexpected: " << c.message;
    // Checked apart from the parts above, so that every refusal names the option it comes from.
    EXPECT_TRUE(message.starts_with("--shard slurm")) << message;
  }
}

TEST(ShardDirName, PadsBothNumbersToTheWidthOfTheCount) {
  // The width is that of the count but at least four digits. With 10000 shards it is five, so even
  // 9999 gets a zero and the names sort in shard order.
  EXPECT_EQ(ShardDirName({7, 64}), "shard-0007-of-0064");
  EXPECT_EQ(ShardDirName({0, 1}), "shard-0000-of-0001");
  EXPECT_EQ(ShardDirName({9999, 10000}), "shard-09999-of-10000");
}

}  // namespace
}  // namespace cell::sweep
