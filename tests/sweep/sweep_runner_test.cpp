// The runner of a sweep: stops and resumes that lose and repeat no point,
// commits in point order, progress before the commits, and a pool that
// ends on its way out by an exception, also with threads waiting for room
// to put their results.
#include "sweep/sweep_runner.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/files.h"
#include "sweep/parameter_file.h"
#include "sweep/store.h"
#include "sweep/store_sink.h"
#include "sweep/summary.h"

namespace cell::sweep {
namespace {

namespace fs = std::filesystem;

// A temporary directory and the example's parameters as the base.
class SweepRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / "cellsweep-runner-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
    baseFile_ = testing::ReadFile(EXAMPLE_DATAP);
    int fault = 0;
    const std::optional<ParameterSet> parameters = ReadParameterBytes(baseFile_, fault);
    ASSERT_TRUE(parameters.has_value()) << fault;
    base_ = *parameters;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_;
  std::string baseFile_;
  ParameterSet base_;
};

// Points whose beta rises with the point number, so that every point's
// result is its own.
class Ramp final : public PointSource {
 public:
  explicit Ramp(std::uint64_t points) : points_(points) {}
  std::uint64_t PointCount() const override { return points_; }
  void Values(std::uint64_t point, ParameterValues& values) const override {
    values[CheckedIndex("beta")] = 0.01 + 1e-5 * static_cast<double>(point);
  }
  DesignIdentity Identity() const override {
    DesignIdentity identity;
    identity.design = "ramp " + std::to_string(points_);
    identity.pointCount = points_;
    identity.varied = {{CheckedIndex("beta"), "ramp", "0.01+1e-5*p", std::nullopt}};
    return identity;
  }

 private:
  std::uint64_t points_;
};

// Points kept in memory. Remembers what each commit held; sets *stop once
// it has made `stopAfter` commits, and fails its commit number `failAt`.
class MemorySink final : public CommitSink {
 public:
  std::atomic<bool>* stop = nullptr;
  std::uint64_t stopAfter = 0;  // 0: never
  std::uint64_t failAt = 0;     // 0: never
  std::map<std::uint64_t, PointRun> stored;
  std::vector<std::uint64_t> twice;                 // points committed when already stored
  std::vector<std::vector<std::uint64_t>> commits;  // the point numbers of each commit

  std::uint64_t StoredPointCount() const override { return stored.size(); }
  void ForEachStoredPoint(const std::function<bool(std::uint64_t)>& visit) const override {
    for (const auto& entry : stored) {
      if (!visit(entry.first)) return;
    }
  }
  std::unique_ptr<StagedPoints> NewBlock() override { return std::make_unique<Block>(); }
  std::size_t MaxBlocksPerCommit() const override { return 3; }
  std::uint64_t Commit(const std::vector<StagedPoints*>& blocks) override {
    if (commits.size() + 1 == failAt) throw std::runtime_error("the sink is full");
    std::vector<std::uint64_t>& points = commits.emplace_back();
    for (StagedPoints* staged : blocks) {
      auto& block = static_cast<Block&>(*staged);
      for (PointRun& run : block.points) {
        points.push_back(run.point);
        if (!stored.emplace(run.point, std::move(run)).second) twice.push_back(points.back());
      }
      block.points.clear();
    }
    if (commits.size() == stopAfter) stop->store(true);
    return points.size();
  }

 private:
  struct Block final : StagedPoints {
    std::vector<PointRun> points;
    void Add(const std::vector<PointRun>& more) override { points.insert(points.end(), more.begin(), more.end()); }
    std::uint64_t size() const override { return points.size(); }
  };
};

// Each commit holds ascending points, all above those of the commits
// before it (from `after` on).
void ExpectInPointOrder(const std::vector<std::vector<std::uint64_t>>& commits, std::size_t after = 0) {
  std::vector<std::uint64_t> all;
  for (std::size_t c = after; c < commits.size(); ++c) all.insert(all.end(), commits[c].begin(), commits[c].end());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

// The same point with the same result, time course and fluxes, bit for bit.
void ExpectSameRun(const PointRun& a, const PointRun& b, const std::vector<VariedParameter>& varied) {
  EXPECT_EQ(SummaryRow(varied, a), SummaryRow(varied, b));
  ASSERT_EQ(a.records.size(), b.records.size());
  EXPECT_EQ(std::memcmp(a.records.data(), b.records.data(), a.records.size() * sizeof(StoredRecord)), 0);
  EXPECT_EQ(a.hasFluxes, b.hasFluxes);
  EXPECT_EQ(std::memcmp(&a.fluxes, &b.fluxes, sizeof a.fluxes), 0);
}

TEST_F(SweepRunner, AStopAfterACommitAndTheResumeStoreEveryPointOnceAsAnUninterruptedRun) {
  const Ramp source(2000);
  const std::vector<VariedParameter> varied = source.Identity().varied;
  MemorySink whole;
  RunOptions options;
  options.threads = 1;
  const RunReport uninterrupted = RunSweep(base_, source, whole, options);
  EXPECT_EQ(uninterrupted.ran, 2000u);
  EXPECT_FALSE(uninterrupted.stopped);
  ASSERT_EQ(whole.stored.size(), 2000u);
  EXPECT_TRUE(whole.twice.empty());
  ExpectInPointOrder(whole.commits);

  // Stopped once its second commit is made: the blocks that were running
  // finish their batch and are committed, no further block starts.
  std::atomic<bool> stop = false;
  MemorySink part;
  part.stop = &stop;
  part.stopAfter = 2;
  options.threads = 3;
  options.stop = &stop;
  const RunReport stopped = RunSweep(base_, source, part, options);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(stopped.alreadyStored, 0u);
  EXPECT_EQ(stopped.ran, part.stored.size());
  EXPECT_GE(part.commits.size(), 2u);
  EXPECT_LT(part.stored.size(), 2000u);
  EXPECT_TRUE(part.twice.empty());
  ExpectInPointOrder(part.commits);

  // The resume runs exactly the others, on another number of threads.
  const std::size_t before = part.stored.size();
  const std::size_t commitsBefore = part.commits.size();
  stop = false;
  part.stopAfter = 0;
  options.threads = 2;
  const RunReport resumed = RunSweep(base_, source, part, options);
  EXPECT_FALSE(resumed.stopped);
  EXPECT_EQ(resumed.alreadyStored, before);
  EXPECT_EQ(resumed.ran, 2000u - before);
  EXPECT_TRUE(part.twice.empty());
  ExpectInPointOrder(part.commits, commitsBefore);
  ASSERT_EQ(part.stored.size(), 2000u);
  for (const auto& [point, run] : whole.stored) {
    SCOPED_TRACE(point);
    ExpectSameRun(part.stored.at(point), run, varied);
  }
}

TEST_F(SweepRunner, AFailingSinkKeepsWhatItCommittedAndItsErrorComesThrough) {
  const Ramp source(2000);
  MemorySink sink;
  sink.failAt = 2;
  RunOptions options;
  options.threads = 2;
  EXPECT_THROW(RunSweep(base_, source, sink, options), std::runtime_error);
  ASSERT_EQ(sink.commits.size(), 1u);
  EXPECT_EQ(sink.stored.size(), sink.commits[0].size());
  EXPECT_GT(sink.stored.size(), 0u);
}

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

TEST_F(SweepRunner, AnExceptionOfTheWriterEndsThePoolAndComesThrough) {
  const Repeats source;
  {
    SweepStore store = SweepStore::Create(dir_ + "/sweep.db", {"test", baseFile_, source.Identity(), {}}, "test");
    StoreSink sink(store);
    RunOptions options;
    options.threads = 2;
    // The writer's first call: the threads have just started and soon fill
    // the queue, which nobody empties any more.
    options.progress = [](std::uint64_t, std::uint64_t) { throw std::runtime_error("progress shown nowhere"); };
    EXPECT_THROW(RunSweep(base_, source, sink, options), std::runtime_error);
  }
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

TEST_F(SweepRunner, ProgressCountsPointsAsTheyFinishBeforeTheirTransaction) {
  const WaitsForProgress source;
  std::vector<std::uint64_t> shown;
  {
    SweepStore store = SweepStore::Create(dir_ + "/sweep.db", {"test", baseFile_, source.Identity(), {}}, "test");
    StoreSink sink(store);
    RunOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, 64u);
      shown.push_back(done);
      if (done == 10) source.Release();
    };
    const RunReport report = RunSweep(base_, source, sink, options);
    EXPECT_EQ(report.ran, 64u);
  }
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.front(), 0u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 10u), shown.end());
  EXPECT_EQ(shown.back(), 64u);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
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

// A point's steady state is read back as it was written, whichever its
// outcome, and a row that holds what no sweep writes is refused.
TEST(SweepStore, SteadyStatesReadBackAsWritten) {
  std::string dir = (fs::temp_directory_path() / "cellsweep-steady-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string base = testing::ReadFile(EXAMPLE_DATAP);
  const Repeats source;
  SteadyPoint stable{SteadyOutcome::kSteady, "", {-53.2, 38.1, 167.4, 0.19, 23.7, 12.2, -2.2}, true, 29.3, true};
  SteadyPoint unstable = stable;
  unstable.stable = false;
  unstable.slowestRelaxationTime.reset();
  unstable.eulerStepStable = false;
  unstable.values[1] = -0.0;
  const SteadyPoint none{SteadyOutcome::kNone, "potassium runs out: ...", {}, false, std::nullopt, false};
  const SteadyPoint unavailable{SteadyOutcome::kUnavailable, "bad initial data", {}, false, std::nullopt, false};
  const std::vector<std::optional<SteadyPoint>> steady = {stable, unstable, none, unavailable, std::nullopt};
  const std::string path = dir + "/sweep.db";
  {
    SweepStore store = SweepStore::Create(path, {"test", base, source.Identity(), {}}, "test");
    EXPECT_FALSE(store.HoldsSteadyStates());
    std::vector<PointRun> points(steady.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i].point = i;
      points[i].result.outcome = Outcome::kComplete;
      points[i].steady = steady[i];
    }
    store.Commit(points);
    EXPECT_TRUE(store.HoldsSteadyStates());
    for (std::size_t i = 0; i < points.size(); ++i) {
      SCOPED_TRACE(i);
      const std::optional<PointRun> read = store.ReadPoint(i);
      ASSERT_TRUE(read.has_value());
      ASSERT_EQ(read->steady.has_value(), steady[i].has_value());
      if (!steady[i]) continue;
      const SteadyPoint &got = *read->steady, &want = *steady[i];
      EXPECT_EQ(got.outcome, want.outcome);
      EXPECT_EQ(got.failure, want.failure);
      for (std::size_t v = 0; v < want.values.size(); ++v) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got.values[v]), std::bit_cast<std::uint64_t>(want.values[v])) << v;
      }
      EXPECT_EQ(got.stable, want.stable);
      EXPECT_EQ(got.slowestRelaxationTime, want.slowestRelaxationTime);
      EXPECT_EQ(got.eulerStepStable, want.eulerStepStable);
    }
  }
  const struct {
    const char* sql;
    const char* message;
  } bad[] = {
      {"UPDATE steady_states SET steady_outcome = 'settled' WHERE point = 0",
       "point 0, column steady_outcome holds 'settled', which is no steady outcome"},
      {"UPDATE steady_states SET steady_failure = NULL WHERE point = 2",
       "point 2, column steady_failure holds NULL, not the reason there is none"},
      {"UPDATE steady_states SET steady_sodium = 'high' WHERE point = 0",
       "point 0, column steady_sodium holds text, not a number"},
      {"UPDATE steady_states SET steady_stable = 2 WHERE point = 0", "point 0, column steady_stable holds 2, not 1 or 0"},
      {"UPDATE steady_states SET steady_sodium = 1.5 WHERE point = 3",
       "point 3, column steady_sodium holds a real number without a steady state"},
  };
  const std::string copy = dir + "/copy.db";
  for (const auto& b : bad) {
    SCOPED_TRACE(b.sql);
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    const int changed = sqlite3_exec(db, b.sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(changed, SQLITE_OK);
    const std::string_view sql = b.sql;
    try {
      SweepStore::OpenReadOnly(copy).ReadPoint(static_cast<std::uint64_t>(sql.back() - '0'));
      ADD_FAILURE() << "not refused";
    } catch (const BadDatabase& e) {
      EXPECT_EQ(std::string(e.what()), copy + ": " + b.message);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cell::sweep
