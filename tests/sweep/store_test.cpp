// Points through the sweep database and back: every value bit for bit, the
// NULLs a point stores where it has no value, the same by a direct commit
// and by staging buffers.
#include "sweep/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../support/files.h"
#include "sweep/summary.h"

namespace cell::sweep {
namespace {

namespace fs = std::filesystem;

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// A point whose every value differs, with values SQLite could lose on the
// way: -0.0, a subnormal, integral doubles.
PointRun Point(std::uint64_t number, Outcome outcome, std::size_t records, bool fluxes) {
  PointRun p;
  p.point = number;
  for (std::size_t i = 0; i < kParameterCount; ++i) p.values[i] = 0.5 + static_cast<double>(i) + static_cast<double>(number);
  p.values[kHpIndex] = 20;
  p.values[0] = -0.0;
  p.result = {outcome, outcome == Outcome::kFault ? 106 : 0, static_cast<int>(records), 12.5, -51.25, 10.0, 140.0, 0.0,
              23.5, 12.0, -1.0, 4.0, 0.75};
  for (std::size_t r = 0; r < records; ++r) {
    const double t = static_cast<double>(r);
    p.records.push_back({t, -50 - t, 10 + t, 140, 0, 23 + t, 12, -1, 1e-9 * t, -0.0, std::numeric_limits<double>::denorm_min(), 2});
  }
  p.hasFluxes = fluxes;
  if (fluxes) {
    for (std::size_t t = 0; t < kFluxTableCount; ++t) {
      for (std::size_t ion = 0; ion < kIonCount; ++ion) {
        for (std::size_t w = 0; w < kPathwayCount; ++w) {
          if (!FluxCellIsAlwaysZero(t, ion, w)) p.fluxes[t][ion][w] = 1.0 + static_cast<double>(t * 100 + ion * 10 + w);
        }
      }
    }
  }
  return p;
}

// What reading `written` back gives: no final state for a fault or before
// the first record (read as 0), no low-sodium time nor OSOR for a fault.
PointRun AsStored(PointRun p) {
  const bool fault = p.result.outcome == Outcome::kFault;
  if (fault || p.result.records == 0) {
    for (double* x : {&p.result.U, &p.result.na, &p.result.k, &p.result.l, &p.result.cl, &p.result.VA, &p.result.z}) *x = 0;
  }
  if (fault) p.result.tLow = p.result.osor = std::nullopt;
  return p;
}

void ExpectSame(const PointRun& a, const PointRun& b) {
  SCOPED_TRACE("point " + std::to_string(a.point));
  EXPECT_EQ(a.point, b.point);
  for (std::size_t i = 0; i < kParameterCount; ++i) EXPECT_EQ(Bits(a.values[i]), Bits(b.values[i])) << "parameter " << i;
  const PointResult &r = a.result, &s = b.result;
  EXPECT_EQ(r.outcome, s.outcome);
  EXPECT_EQ(r.faultCode, s.faultCode);
  EXPECT_EQ(r.records, s.records);
  const double ra[] = {r.t, r.U, r.na, r.k, r.l, r.cl, r.VA, r.z}, sa[] = {s.t, s.U, s.na, s.k, s.l, s.cl, s.VA, s.z};
  for (std::size_t i = 0; i < std::size(ra); ++i) EXPECT_EQ(Bits(ra[i]), Bits(sa[i])) << "state " << i;
  EXPECT_EQ(r.tLow, s.tLow);
  EXPECT_EQ(r.osor, s.osor);
  ASSERT_EQ(a.records.size(), b.records.size());
  for (std::size_t k = 0; k < a.records.size(); ++k) {
    const StoredRecord &x = a.records[k], &y = b.records[k];
    const double xa[] = {x.t, x.U, x.na, x.k, x.l, x.cl, x.VA, x.z, x.prna, x.prk, x.prl, x.prcl};
    const double ya[] = {y.t, y.U, y.na, y.k, y.l, y.cl, y.VA, y.z, y.prna, y.prk, y.prl, y.prcl};
    for (std::size_t i = 0; i < std::size(xa); ++i) EXPECT_EQ(Bits(xa[i]), Bits(ya[i])) << "record " << k << " value " << i;
  }
  EXPECT_EQ(a.hasFluxes, b.hasFluxes);
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t ion = 0; ion < kIonCount; ++ion) {
      for (std::size_t w = 0; w < kPathwayCount; ++w) EXPECT_EQ(Bits(a.fluxes[t][ion][w]), Bits(b.fluxes[t][ion][w]));
    }
  }
}

class StoreRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / "cellsweep-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override { fs::remove_all(dir_); }

  SweepStore Create(const std::string& name) {
    DesignIdentity design;
    design.design = "points:8";
    design.pointCount = 8;
    return SweepStore::Create(dir_ + "/" + name, {"test", "base", design, {}}, "test");
  }

  // A complete run, a steady one stopped after record 4, a fault inside
  // record 2, a range limit at the start (no record, no final state).
  std::vector<PointRun> Points() const {
    PointRun noLowSodium = Point(1, Outcome::kSteady, 5, true);
    noLowSodium.result.tLow = std::nullopt;
    noLowSodium.result.osor = std::nullopt;
    return {Point(0, Outcome::kComplete, kStoredRecordCount, true), noLowSodium, Point(2, Outcome::kFault, 2, false),
            Point(5, Outcome::kRangeLimit, 0, true)};
  }

  std::string dir_;
};

TEST_F(StoreRoundTrip, EveryValueComesBackAsWritten) {
  const std::vector<PointRun> points = Points();
  SweepStore direct = Create("direct.db");
  direct.Commit(points);
  SweepStore staged = Create("staged.db");
  std::unique_ptr<StagingBuffer> first = staged.NewStagingBuffer(), second = staged.NewStagingBuffer();
  first->Add({points[0], points[1]});
  second->Add({points[2], points[3]});
  EXPECT_EQ(staged.CommitStaged({first.get(), second.get()}), 4u);
  for (const SweepStore* store : {&direct, &staged}) {
    SCOPED_TRACE(store->path());
    for (const PointRun& p : points) {
      const std::optional<PointRun> read = store->ReadPoint(p.point);
      ASSERT_TRUE(read.has_value());
      ExpectSame(*read, AsStored(p));
    }
    EXPECT_FALSE(store->ReadPoint(3).has_value());
    // The results alone, in ascending order.
    std::vector<std::uint64_t> seen;
    store->ForEachPointResult([&](const PointRun& p) {
      seen.push_back(p.point);
      EXPECT_TRUE(p.records.empty());
      EXPECT_FALSE(p.hasFluxes);
    });
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1, 2, 5}));
  }
}

TEST_F(StoreRoundTrip, OnePassReadsWhatReadPointReads) {
  SweepStore store = Create("store.db");
  store.Commit(Points());
  std::vector<std::size_t> everyValue;
  for (std::size_t v = 1; v < kRecordValueCount; ++v) everyValue.push_back(v);
  std::vector<std::array<std::size_t, 3>> everyCell;
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t ion = 0; ion < kIonCount; ++ion) {
      for (std::size_t w = 0; w < kPathwayCount; ++w) everyCell.push_back({t, ion, w});
    }
  }
  std::size_t visited = 0;
  // One PointRun for all: nothing of a point may stay for the next.
  store.ForEachPoint({everyValue, everyCell}, [&](const PointRun& p) {
    ExpectSame(p, *store.ReadPoint(p.point));
    ++visited;
  });
  EXPECT_EQ(visited, 4u);
  // Sodium alone and one flux: every record with its time and sodium, the
  // fluxes where the point has them, the rest left 0.
  store.ForEachPoint({{2}, {{0, 0, 2}}}, [&](const PointRun& p) {
    const PointRun whole = *store.ReadPoint(p.point);
    EXPECT_EQ(p.hasFluxes, whole.hasFluxes);
    EXPECT_EQ(Bits(p.fluxes[0][0][2]), Bits(whole.fluxes[0][0][2]));
    EXPECT_EQ(p.fluxes[0][0][0], 0.0);
    ASSERT_EQ(p.records.size(), whole.records.size());
    for (std::size_t k = 0; k < p.records.size(); ++k) {
      EXPECT_EQ(Bits(p.records[k].t), Bits(whole.records[k].t));
      EXPECT_EQ(Bits(p.records[k].na), Bits(whole.records[k].na));
      EXPECT_EQ(p.records[k].k, 0.0);
    }
  });
}

TEST_F(StoreRoundTrip, TheSummaryMadeByThreadsIsTheSummary) {
  DesignIdentity design;
  design.design = "points:40";
  design.pointCount = 40;
  design.varied = {{0, "points", "na0", std::nullopt}};
  std::string path = dir_ + "/many.db";
  {
    SweepStore store = SweepStore::Create(path, {"test", "base", design, {}}, "test");
    std::vector<PointRun> points;
    for (std::uint64_t p = 0; p < 40; ++p) {
      if (p % 7 != 3) points.push_back(Point(p, p % 2 == 0 ? Outcome::kComplete : Outcome::kFault, p % 4, p % 2 == 0));
    }
    store.Commit(points);
  }
  const SweepStore store = SweepStore::OpenReadOnly(path);
  ExportSummary(store, dir_ + "/one.csv");
  // Ranges of 3 points (some lacking one), made by 4 threads, written in order.
  ExportSummary(store, dir_ + "/four.csv", 4, 3);
  const std::string one = testing::ReadFile(dir_ + "/one.csv");
  EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 1 + 40 - 6);
  EXPECT_EQ(testing::ReadFile(dir_ + "/four.csv"), one);
}

}  // namespace
}  // namespace cell::sweep
