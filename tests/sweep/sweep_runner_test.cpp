// The pool of a sweep on its way out by an exception: every thread stops
// and is joined, also those waiting for room to put their results.
#include "sweep/sweep_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "../support/files.h"
#include "sweep/parameter_file.h"
#include "sweep/store.h"

namespace cell::sweep {
namespace {

namespace fs = std::filesystem;

// The base cell many times over: more points than two threads can put aside
// uncommitted (ten blocks of at most 1,024 points), so that threads that
// went on would come to wait for room.
class Repeats final : public PointSource {
 public:
  std::uint64_t PointCount() const override { return 20000; }
  void Values(std::uint64_t, ParameterValues&) const override {}
  DesignIdentity Identity() const override {
    DesignIdentity identity;
    identity.design = "repeats 20000";
    identity.pointCount = PointCount();
    return identity;
  }
};

TEST(RunSweep, AnExceptionOfTheWriterEndsThePoolAndComesThrough) {
  std::string dir = (fs::temp_directory_path() / "cellsweep-runner-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string base = testing::ReadFile(EXAMPLE_DATAP);
  int fault = 0;
  const std::optional<ParameterSet> parameters = ReadParameterBytes(base, fault);
  ASSERT_TRUE(parameters.has_value()) << fault;
  const Repeats source;
  {
    SweepStore store = SweepStore::Create(dir + "/sweep.db", {"test", base, source.Identity(), {}}, "test");
    RunOptions options;
    options.threads = 2;
    // The writer's first call: the threads have just started and soon fill
    // the queue, which nobody empties any more.
    options.progress = [](std::uint64_t, std::uint64_t) { throw std::runtime_error("progress shown nowhere"); };
    EXPECT_THROW(RunSweep(*parameters, source, store, options), std::runtime_error);
  }
  fs::remove_all(dir);
}

// Points of the base cell where point 10 waits until the progress report
// has shown the ten before it: they are run but not yet committed (the
// first block holds all 64).
class WaitsForProgress final : public PointSource {
 public:
  std::uint64_t PointCount() const override { return 64; }
  void Values(std::uint64_t point, ParameterValues&) const override {
    if (point != 10) return;
    std::unique_lock lock(mutex_);
    // The bound only keeps a broken runner from hanging the test.
    shown_.wait_for(lock, std::chrono::minutes(2), [&] { return released_; });
  }
  DesignIdentity Identity() const override {
    DesignIdentity identity;
    identity.design = "waits 64";
    identity.pointCount = PointCount();
    return identity;
  }
  void Release() const {
    std::lock_guard lock(mutex_);
    released_ = true;
    shown_.notify_all();
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable shown_;
  mutable bool released_ = false;
};

TEST(RunSweep, ProgressCountsPointsAsTheyFinishBeforeTheirTransaction) {
  std::string dir = (fs::temp_directory_path() / "cellsweep-runner-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string base = testing::ReadFile(EXAMPLE_DATAP);
  int fault = 0;
  const std::optional<ParameterSet> parameters = ReadParameterBytes(base, fault);
  ASSERT_TRUE(parameters.has_value()) << fault;
  const WaitsForProgress source;
  std::vector<std::uint64_t> shown;
  {
    SweepStore store = SweepStore::Create(dir + "/sweep.db", {"test", base, source.Identity(), {}}, "test");
    RunOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, 64u);
      shown.push_back(done);
      if (done == 10) source.Release();
    };
    const RunReport report = RunSweep(*parameters, source, store, options);
    EXPECT_EQ(report.ran, 64u);
  }
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), 0u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 10u), shown.end());
  EXPECT_EQ(shown.back(), 64u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  fs::remove_all(dir);
}

TEST(SweepStore, CreateReplacesWhatAKilledCreateLeftAndLeavesOnlyTheDatabase) {
  std::string dir = (fs::temp_directory_path() / "cellsweep-create-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string base = testing::ReadFile(EXAMPLE_DATAP);
  const std::string path = dir + "/sweep.db";
  // What a sweep killed while making its database leaves: the partial file
  // with a journal, never a sweep.db that is not a sweep database.
  testing::WriteFile(PartialDatabasePath(path), "half a database");
  testing::WriteFile(PartialDatabasePath(path) + "-journal", "half a journal");
  // A new sweep may start in such a directory, as in an empty one.
  EXPECT_TRUE(HoldsNoSweep(dir, "sweep.db"));
  testing::WriteFile(dir + "/notes.txt", "");
  EXPECT_FALSE(HoldsNoSweep(dir, "sweep.db"));
  fs::remove(dir + "/notes.txt");
  const Repeats source;
  { SweepStore store = SweepStore::Create(path, {"test", base, source.Identity(), {}}, "test"); }
  EXPECT_FALSE(fs::exists(PartialDatabasePath(path)));
  EXPECT_FALSE(fs::exists(PartialDatabasePath(path) + "-journal"));
  EXPECT_FALSE(HoldsNoSweep(dir, "sweep.db"));
  EXPECT_EQ(SweepStore::OpenReadOnly(path).Identity().design.pointCount, source.PointCount());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cell::sweep
