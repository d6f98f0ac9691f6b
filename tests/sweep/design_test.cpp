// The designs: grids crossed with samples or tables, the sampling
// transformations, and what they refuse.
#include "sweep/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/random/sobol.hpp>
#include <cmath>
#include <random>
#include <set>

#include "support/errors.h"
#include "base/usage_error.h"

namespace cell::sweep {
namespace {

// Positions of these parameters in ParameterValues. They must follow the order of that array; if
// it changes, the tests would read the values of other parameters.
constexpr std::size_t kBeta = 11, kPna = 13, kPk = 14, kHp = 23;

// Builds the options of a sampled design. The seed comes before varies, so a case with a grid but
// no seed passes {} or nullopt in between.
DesignOptions Sample(const std::string& sample, std::vector<std::string> ranges, std::optional<std::uint64_t> seed = {},
                     std::vector<std::string> varies = {}) {
  DesignOptions o;
  o.varies = std::move(varies);
  o.sample = sample;
  o.ranges = std::move(ranges);
  o.seed = seed;
  return o;
}

ParameterValues ValuesOf(const Design& d, std::uint64_t p) {
  // Zeroed first, because Values fills an array the caller owns and the tests compare whole
  // arrays: an entry that Values leaves alone must be equal in both.
  ParameterValues v{};
  d.Values(p, v);
  return v;
}

TEST(Design, LatinHypercubeHasOnePointInEachStratumOfEachDimension) {
  // The sizes include the single point, primes and a power of two, so that a method that suits
  // just one kind of count shows up.
  for (std::uint64_t n : {1u, 2u, 7u, 97u, 256u}) {
    const Design d(Sample("lhs:" + std::to_string(n), {"beta=0:1", "pk=1e-3:1e-1:log", "hp=1:1000"}, 42));
    ASSERT_EQ(d.PointCount(), n);
    std::set<std::uint64_t> beta, pk;
    for (std::uint64_t p = 0; p < n; ++p) {
      const ParameterValues v = ValuesOf(d, p);
      ASSERT_GE(v[kBeta], 0.0);
      ASSERT_LT(v[kBeta], 1.0);
      // The stratum of the value: with n = 7, a beta of 0.5 gives floor(3.5) = 3. The set keeps
      // distinct strata, so two points in the same one leave it smaller than n.
      beta.insert(static_cast<std::uint64_t>(std::floor(v[kBeta] * static_cast<double>(n))));
      // Log strata are equal in log10: 1e-3 .. 1e-1 spans 2 decades.
      const double u = (std::log10(v[kPk]) + 3.0) / 2.0;
      // The logarithm may round u up to 1, which would name a stratum n that does not exist, hence
      // the cap at n - 1. For pk = 1e-2, u is (-2 + 3) / 2 = 0.5, the middle stratum for n = 7.
      pk.insert(std::min<std::uint64_t>(n - 1, static_cast<std::uint64_t>(std::floor(u * static_cast<double>(n)))));
      // hp takes integers, so a sampled value must be whole and still lie within both ends of the
      // range after rounding.
      EXPECT_EQ(v[kHp], std::trunc(v[kHp]));
      EXPECT_GE(v[kHp], 1.0);
      EXPECT_LE(v[kHp], 1000.0);
    }
    // n points fill n distinct strata only if no stratum is missed and none is used twice.
    EXPECT_EQ(beta.size(), n) << n;
    EXPECT_EQ(pk.size(), n) << n;
  }
}

TEST(Design, LhsPermutationIsAPermutation) {
  // Powers of two and sizes off them are both tried; 4097 lies just above 4096, where a
  // permutation built on bits has the most values to reject or fold back.
  for (std::uint64_t n : {1u, 2u, 3u, 5u, 64u, 1000u, 4097u}) {
    for (std::uint64_t seed : {0u, 7u}) {
      std::vector<bool> seen(n, false);
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t j = LhsPermutation(i, n, seed, 3);
        // Must stop the test on failure, since j indexes seen in the next lines. Being below n and
        // without repeats for n inputs makes the map a permutation.
        ASSERT_LT(j, n);
        EXPECT_FALSE(seen[j]) << n << " " << i;
        seen[j] = true;
      }
    }
  }
  // Different dimensions and seeds permute differently.
  int same = 0;
  // Compares dimensions 0 and 1 under one seed. Two unrelated permutations agree in one place on
  // average, whatever their length, so the limit of 20 leaves ample room for chance.
  for (std::uint64_t i = 0; i < 1000; ++i) same += LhsPermutation(i, 1000, 1, 0) == LhsPermutation(i, 1000, 1, 1);
  EXPECT_LT(same, 20);
}

TEST(Design, SobolPointsAreTheGeneratorsInOrder) {
  const Design d(Sample("sobol:300", {"beta=0:1", "pk=0:1", "pna=0:1"}));
  boost::random::sobol generator(3);
  for (std::uint64_t p = 0; p < 300; ++p) {
    // The generator returns one coordinate per call, dimension by dimension. A braced list is
    // evaluated from left to right, so the three calls match the order of the ranges: beta, pk,
    // pna.
    const double expected[3] = {UnitFromBits(generator()), UnitFromBits(generator()), UnitFromBits(generator())};
    const ParameterValues v = ValuesOf(d, p);
    // Exact equality is possible because a range of 0:1 leaves the unit value as it is.
    EXPECT_EQ(v[kBeta], expected[0]) << p;
    EXPECT_EQ(v[kPk], expected[1]) << p;
    EXPECT_EQ(v[kPna], expected[2]) << p;
  }
  // Points asked for out of order are the same.
  EXPECT_EQ(ValuesOf(d, 299), ValuesOf(d, 299));
  EXPECT_EQ(ValuesOf(d, 0)[kBeta], 0.5);  // the sequence starts after the zero point
}

TEST(Design, RandomPointsDependOnTheSeedAndThePointOnly) {
  const Design a(Sample("random:1000", {"beta=0.01:0.05", "pk=1e-4:1e-2:log"}, 5));
  // Differs from a in the seed alone, so any difference in the values comes from the seed.
  const Design b(Sample("random:1000", {"beta=0.01:0.05", "pk=1e-4:1e-2:log"}, 6));
  double sum = 0.0;
  int differ = 0;
  for (std::uint64_t p = 0; p < 1000; ++p) {
    const ParameterValues v = ValuesOf(a, p);
    ASSERT_GE(v[kBeta], 0.01);
    ASSERT_LE(v[kBeta], 0.05);
    ASSERT_GE(v[kPk], 1e-4);
    ASSERT_LE(v[kPk], 1e-2);
    // Maps beta back to 0..1: 0.03 becomes (0.03 - 0.01) / 0.04 = 0.5.
    sum += (v[kBeta] - 0.01) / 0.04;
    differ += v[kBeta] != ValuesOf(b, p)[kBeta];
  }
  // The mean of 1000 uniform draws has a standard deviation of about 0.009, so a tolerance of 0.05
  // is more than five of them.
  EXPECT_NEAR(sum / 1000.0, 0.5, 0.05);
  EXPECT_EQ(differ, 1000);
  // The draws of point s come from mt19937_64 seeded with seed_seq{seed, s}.
  std::seed_seq seeds{5u, 0u, 17u, 0u};
  // The four seed words are the seed 5 and the point 17, each split into its low and its high 32
  // bits.
  std::mt19937_64 generator(seeds);
  // beta is the first range, so it takes the first draw of the point. The formula is written out
  // in full because the comparison is exact and another order of operations could round
  // differently.
  EXPECT_EQ(ValuesOf(a, 17)[kBeta], 0.01 + (0.05 - 0.01) * UnitFromBits(generator()));
}

TEST(Design, GridIsTheOuterLoopAndTheSampleTheInner) {
  // Three grid values times four samples give 12 points. Point 9 has 9 / 4 = 2, the third grid
  // value 30, and 9 % 4 = 1, the second sample.
  const Design d(Sample("sobol:4", {"beta=0:1"}, std::nullopt, {"hp=10,20,30"}));
  ASSERT_EQ(d.PointCount(), 12u);
  const Design sample(Sample("sobol:4", {"beta=0:1"}));
  for (std::uint64_t p = 0; p < 12; ++p) {
    const ParameterValues v = ValuesOf(d, p);
    EXPECT_EQ(v[kHp], 10.0 * static_cast<double>(p / 4 + 1));
    EXPECT_EQ(v[kBeta], ValuesOf(sample, p % 4)[kBeta]);
  }
  const DesignIdentity id = d.Identity();
  EXPECT_EQ(id.design, "grid 3 x sobol:4");
  // The grid parameters come before the sampled ones, though the options name the sample too.
  ASSERT_EQ(id.varied.size(), 2u);
  EXPECT_EQ(id.varied[0].kind, "grid");
  EXPECT_EQ(id.varied[1].kind, "sobol");
  EXPECT_EQ(id.varied[1].specification, "0:1");
  // The options that rebuild it give the same points.
  const Design again(*DesignOptionsOf(id));
  // The identity must therefore hold all that fixes the points; a lost range or grid value would
  // show here.
  for (std::uint64_t p = 0; p < 12; ++p) EXPECT_EQ(ValuesOf(again, p), ValuesOf(d, p));
}

TEST(Design, PointsFileIsCrossedWithTheGrid) {
  DesignOptions o;
  o.varies = {"hp=5,20"};
  // Covers CRLF line ends, a quoted field, an exponent and a plain 0.
  o.pointsFile = "beta,pk\r\n0.01,0.02\r\n\"0.03\",4e-2\r\n0.05,0\r\n";
  o.pointsFileName = "pts.csv";
  const Design d(o);
  ASSERT_EQ(d.PointCount(), 6u);
  // The grid is the outer loop here as well: point 4 of 2 x 3 has 4 / 3 = 1, so hp is 20, and 4 %
  // 3 = 1, the second row of the file.
  EXPECT_EQ(ValuesOf(d, 4)[kBeta], 0.03);
  EXPECT_EQ(ValuesOf(d, 4)[kPk], 0.04);
  EXPECT_EQ(ValuesOf(d, 4)[kHp], 20.0);
  EXPECT_EQ(d.Identity().design, "grid 2 x points:3");
}

struct Refusal {
  DesignOptions options;
  const char* message;
};

// Options with nothing but a points file. The bytes are the content itself, so no file is needed
// on disk; the name serves the messages.
DesignOptions Points(const std::string& bytes) {
  DesignOptions o;
  o.pointsFile = bytes;
  o.pointsFileName = "p.csv";
  return o;
}

TEST(Design, RefusesMistakesWithOneLine) {
  // The next three options cannot come from the helpers: a range and a seed without a sample, and
  // a sample together with a points file.
  DesignOptions rangeOnly;
  rangeOnly.ranges = {"beta=0:1"};
  DesignOptions seedOnly;
  seedOnly.seed = 3;
  DesignOptions both = Sample("lhs:4", {"beta=0:1"});
  both.pointsFile = "pk\n1\n";
  // Sizes are tried just over the limit: 100,000,001 samples, and a grid of 1001 by 100,000
  // samples, which is 100,100,000 points. Row numbers count the header as row 1, so the short line
  // "3" is row 3. An unquoted "1,5" is two fields, not a decimal number.
  const Refusal cases[] = {
      {Sample("halton:10", {"beta=0:1"}), "--design needs random:N, lhs:N or sobol:N"},
      {Sample("sobol:", {"beta=0:1"}), "a whole number of points"},
      {Sample("sobol:0", {"beta=0:1"}), "1 to 100,000,000 points"},
      {Sample("sobol:100000001", {"beta=0:1"}), "1 to 100,000,000 points"},
      {Sample("lhs:4", {}), "at least one --range"},
      {Sample("lhs:4", {"bta=0:1"}), "unknown parameter 'bta'"},
      {Sample("lhs:4", {"beta=1:0"}), "needs FROM <= TO"},
      {Sample("lhs:4", {"beta=0:1:log"}), "a log range needs both ends above 0"},
      {Sample("lhs:4", {"beta=0:1:lin"}), "malformed range"},
      {Sample("lhs:4", {"hp=1:10:log"}), "hp takes integers only"},
      {Sample("lhs:4", {"hp=1.5:10"}), "hp takes integers"},
      {Sample("lhs:4", {"pna=1e-200:1"}), "at most 64 characters"},
      {Sample("lhs:4", {"beta=0:1", "beta=1:2"}), "beta is varied twice"},
      {Sample("lhs:4", {"beta=0:1"}, {}, {"beta=1,2"}), "beta is varied twice"},
      {Sample("lhs:100000", {"beta=0:1"}, {}, {"pk=1:1000:1001"}), "more than 100,000,000 points"},
      {rangeOnly, "--range needs --design"},
      {seedOnly, "--seed needs --design"},
      {both, "--design and --points cannot be combined"},
      {Points(""), "points file p.csv is empty"},
      {Points("beta\r\n"), "has a header but no points"},
      {Points("beta,gama\r\n1,2\r\n"), "unknown parameter 'gama'"},
      {Points("beta,beta\r\n1,2\r\n"), "beta is twice in the header"},
      {Points("beta,pk\r\n1,2\r\n3\r\n"), "1 fields in row 3 of points file p.csv, the header has 2"},
      {Points("beta\r\n1,5\r\n"), "in row 2"},
      {Points("hp\r\n2.5\r\n"), "hp takes integers"},
  };
  for (const Refusal& c : cases) {
    // Constructing the design is enough to raise the error; no point has to be asked for.
    const std::string message = cell::testing::ErrorMessage<UsageError>([&] { Design(c.options); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message << "\nexpected: " << c.message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace cell::sweep
