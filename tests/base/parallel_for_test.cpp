// The one thread fan-out: every task once, on any number of threads, a stop
// that starts no further task, and a task's exception brought back.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/parallel_for.h"

namespace {

TEST(ParallelFor, RunsEveryTaskOnceWithAnyNumberOfThreads) {
  for (const unsigned threads : {0u, 1u, 3u, 64u}) {
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      std::vector<std::atomic<int>> runs(count);
      cell::ParallelFor(count, threads, [&](std::size_t i) { ++runs[i]; });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << count << ", " << threads;
    }
  }
}

TEST(ParallelFor, StartsNoTaskOnceStopped) {
  // On one thread the tasks run in order: the stop set by task 4 is seen
  // before task 5.
  std::atomic<bool> stop{false};
  std::vector<int> ran;
  cell::ParallelFor(10, 1, [&](std::size_t i) {
    ran.push_back(static_cast<int>(i));
    if (i == 4) stop = true;
  }, &stop);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  // Set from the start: nothing runs.
  std::atomic<int> count{0};
  cell::ParallelFor(10, 4, [&](std::size_t) { ++count; }, &stop);
  EXPECT_EQ(count.load(), 0);
}

TEST(ParallelFor, ThrowsTheFirstExceptionOfATaskAndStartsNoFurtherTask) {
  std::vector<int> ran;
  EXPECT_THROW(cell::ParallelFor(10, 1, [&](std::size_t i) {
    ran.push_back(static_cast<int>(i));
    if (i == 2) throw std::runtime_error("task 2");
  }), std::runtime_error);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // With several threads every thread ends before the exception comes back.
  std::atomic<int> count{0};
  try {
    cell::ParallelFor(100, 4, [&](std::size_t i) {
      ++count;
      if (i % 7 == 3) throw std::invalid_argument("bad");
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "bad");
  }
  EXPECT_LT(count.load(), 100);
}

}  // namespace
