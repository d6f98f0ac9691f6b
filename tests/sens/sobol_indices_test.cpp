/*
 * Tests Sobol indices from the order of the runs up to the intervals. The design test rebuilds the
 * points from Boost's Sobol sequence; the index tests pass one optional value per run to Analyze,
 * in run order. Runs come in groups of k + 2 for k factors, and a run's role is its offset in the
 * group, so group g starts at g * GroupSize. The seed steers the intervals, not the points or the
 * estimates.
 */
#include "sens/sobol_indices.h"

#include <gtest/gtest.h>

#include <boost/random/sobol.hpp>

#include "sens/known_functions.h"
#include "sens/study.h"

namespace cell::sens {
namespace {

using testing::RunAll;

TEST(SaltelliDesign, RunsAreARowOfAThenBThenAWithOneColumnOfB) {
  const SaltelliDesign design{3, 8};
  SaltelliPoints points(design);
  // One Sobol point has 2k = 6 coordinates, returned one per call: the first three are the row of
  // A, the last three the row of B.
  boost::random::sobol reference(6);
  for (std::uint64_t j = 0; j < design.samples; ++j) {
    std::vector<double> row(6);
    // Keeping the top 53 bits makes the conversion to double exact, and the largest result is 1 -
    // 2^-53, so 1.0 is not reached.
    for (double& x : row) x = static_cast<double>(reference() >> 11) * 0x1p-53;  // x / 2^64 to 53 bits
    for (std::uint64_t role = 0; role < GroupSize(design); ++role) {
      const std::vector<double>& p = points.UnitPoint(j * GroupSize(design) + role);
      for (std::size_t i = 0; i < 3; ++i) {
        // For example, role kRoleAB + 1 takes coordinate 1 from B and coordinates 0 and 2 from A.
        const bool fromB = role == kRoleB || role == kRoleAB + i;
        EXPECT_EQ(p[i], fromB ? row[3 + i] : row[i]) << j << " " << role << " " << i;
      }
    }
  }
  // Any order gives the same points.
  SaltelliPoints again(design);
  // Run 37 is in group 7 and run 2 in group 0, so the same object must go back in the sequence and
  // still match a fresh one.
  EXPECT_EQ(again.UnitPoint(37), SaltelliPoints(design).UnitPoint(37));
  EXPECT_EQ(again.UnitPoint(2), SaltelliPoints(design).UnitPoint(2));
}

Study IshigamiStudy(std::uint64_t n) {
  return {Method::kSobol, n, 4, 2024, testing::IshigamiRanges()};
}

// Known values inside the interval, and the interval narrow enough that
// this means something.
void ExpectKnownIndices(const SobolResult& result, const std::vector<double>& s1, const std::vector<double>& st,
                        double width) {
  // A wrong count ends this function before the loop can index past the result; the calling test
  // goes on.
  ASSERT_EQ(result.indices.size(), s1.size());
  for (std::size_t i = 0; i < s1.size(); ++i) {
    const SobolIndex& x = result.indices[i];
    EXPECT_LE(x.s1Interval.low, s1[i]) << "S1 of factor " << i + 1;
    EXPECT_GE(x.s1Interval.high, s1[i]) << "S1 of factor " << i + 1;
    EXPECT_LE(x.stInterval.low, st[i]) << "ST of factor " << i + 1;
    EXPECT_GE(x.stInterval.high, st[i]) << "ST of factor " << i + 1;
    EXPECT_LT(x.s1Interval.high - x.s1Interval.low, width) << i;
    EXPECT_LT(x.stInterval.high - x.stInterval.low, width) << i;
    EXPECT_LE(x.s1Interval.low, x.s1);
    EXPECT_GE(x.s1Interval.high, x.s1);
  }
}

TEST(SobolIndices, IshigamiAtN4096) {
  const Study study = IshigamiStudy(4096);
  const auto values = RunAll(study, [](const auto& x) { return testing::Ishigami(x); });
  const auto result = std::get<SobolResult>(Analyze(study, values, 4));
  EXPECT_EQ(result.groups, 4096u);
  EXPECT_EQ(result.dropped, 0u);
  // x2 acts on its own, so its S1 and ST agree. x3 acts only through its product with sin x1: its
  // S1 is 0, and the shared 0.2437 enters both total indices, giving x1 0.3139 + 0.2437 = 0.5576.
  const std::vector<double> s1 = {0.3139, 0.4424, 0.0}, st = {0.5576, 0.4424, 0.2437};
  ExpectKnownIndices(result, s1, st, 0.1);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(result.indices[i].s1, s1[i], 0.02);
    EXPECT_NEAR(result.indices[i].st, st[i], 0.02);
  }
}

TEST(SobolIndices, SobolGFunctionAtN4096) {
  const std::vector<double> a = {0, 1, 4.5, 9, 99, 99};
  // For x1, V_1 = 1/3 and the total V is about 0.465, so S1 is about 0.716 and ST about 0.787.
  const testing::KnownIndices known = testing::SobolGIndices(a);
  const Study study{Method::kSobol, 4096, 4, 7, testing::UnitRanges(a.size())};
  const auto values = RunAll(study, [&](const auto& x) { return testing::SobolG(x, a); });
  // x1 (a = 0) carries most of the variance, and its S1 estimate the widest
  // interval (about 0.14 here).
  ExpectKnownIndices(std::get<SobolResult>(Analyze(study, values, 4)), known.s1, known.st, 0.16);
}

TEST(SobolIndices, AConstantAddedToTheOutputChangesNothing) {
  // An output far from 0 (the cell's potassium, about 160) must not widen
  // the intervals: the indices are those of the output's variation.
  const Study study = IshigamiStudy(1024);
  const auto plain = std::get<SobolResult>(
      Analyze(study, RunAll(study, [](const auto& x) { return testing::Ishigami(x); }), 4, 300));
  const auto shifted = std::get<SobolResult>(
      Analyze(study, RunAll(study, [](const auto& x) { return 1000.0 + testing::Ishigami(x); }), 4, 300));
  // Both calls share the study and its seed, so the intervals differ by rounding alone, which the
  // added 1000 makes slightly coarser; hence a small tolerance and not equality.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(shifted.indices[i].s1, plain.indices[i].s1, 1e-9);
    EXPECT_NEAR(shifted.indices[i].s1Interval.low, plain.indices[i].s1Interval.low, 1e-9);
    EXPECT_NEAR(shifted.indices[i].s1Interval.high, plain.indices[i].s1Interval.high, 1e-9);
    EXPECT_NEAR(shifted.indices[i].st, plain.indices[i].st, 1e-9);
  }
}

TEST(SobolIndices, SameSeedSameIntervalsWithAnyNumberOfThreads) {
  const Study study = IshigamiStudy(256);
  const auto values = RunAll(study, [](const auto& x) { return testing::Ishigami(x); });
  const auto one = std::get<SobolResult>(Analyze(study, values, 1, 200));
  const auto eight = std::get<SobolResult>(Analyze(study, values, 8, 200));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(one.indices[i].s1Interval.low, eight.indices[i].s1Interval.low);
    EXPECT_EQ(one.indices[i].stInterval.high, eight.indices[i].stInterval.high);
  }
  Study other = study;
  other.seed = study.seed + 1;
  const auto reseeded = std::get<SobolResult>(Analyze(other, values, 8, 200));
  EXPECT_EQ(reseeded.indices[0].s1, one.indices[0].s1);  // the estimate does not depend on the seed
  EXPECT_NE(reseeded.indices[0].s1Interval.low, one.indices[0].s1Interval.low);
}

TEST(SobolIndices, AGroupWithAMissingRunIsDroppedWhole) {
  const Study study = IshigamiStudy(256);
  auto values = RunAll(study, [](const auto& x) { return testing::Ishigami(x); });
  const std::uint64_t size = GroupSize(SaltelliOf(study));
  values[5 * size + kRoleAB + 1].reset();  // group 5 loses one run
  values[9 * size + kRoleA].reset();       // group 9 loses its A run
  const auto dropped = std::get<SobolResult>(Analyze(study, values, 2, 100));
  EXPECT_EQ(dropped.dropped, 2u);
  // The other runs of a dropped group take no part: changing them changes
  // nothing (a group filled in with zeros or partly used would).
  values[5 * size + kRoleA] = 1e6;
  values[9 * size + kRoleB] = -1e6;
  // The seed and the 254 complete groups are unchanged, so the results must be equal to the last
  // bit.
  const auto changed = std::get<SobolResult>(Analyze(study, values, 2, 100));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(changed.indices[i].s1, dropped.indices[i].s1);
    EXPECT_EQ(changed.indices[i].st, dropped.indices[i].st);
    EXPECT_EQ(changed.indices[i].stInterval.low, dropped.indices[i].stInterval.low);
  }
}

TEST(SobolIndices, NoIndicesWithoutVariationOrWithFewerThanTwoGroups) {
  const Study study = IshigamiStudy(16);
  // A constant output has zero variance, and the indices are shares of the variance. No group
  // counts as dropped, since each run has a value.
  const auto constant = RunAll(study, [](const auto&) { return 3.0; });
  const auto flat = std::get<SobolResult>(Analyze(study, constant, 1, 50));
  EXPECT_TRUE(flat.indices.empty());
  EXPECT_EQ(flat.dropped, 0u);

  // Only group 0 gets values, 0 to 4. They vary, so it is the lack of a second group that leaves
  // the indices empty, and the other 15 groups count as dropped.
  std::vector<std::optional<double>> one(RunCount(study));
  for (std::uint64_t run = 0; run < GroupSize(SaltelliOf(study)); ++run) one[run] = static_cast<double>(run);
  const auto single = std::get<SobolResult>(Analyze(study, one, 1, 50));
  EXPECT_TRUE(single.indices.empty());
  EXPECT_EQ(single.dropped, 15u);
}

}  // namespace
}  // namespace cell::sens
