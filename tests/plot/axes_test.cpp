// The axes of the pages and the check that refuses values no axis can show.
#include "plot/axes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace cell::plot;

// Checks how an axis range is formed from values and when it is refused as undrawable. RangeOf and
// Drawable are tested directly with small lists; UndrawableRange is tested on whole result files,
// read as raw bytes and parsed, and on one built in memory. It returns a message naming the
// offending quantities, or nothing when every range can be shown.
std::string ReadFixture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A parse failure is reported with the parser's message, and the test goes on with an empty file
// instead of throwing.
RespFile Parsed(const std::string& bytes) {
  const ParseResult r = ParseRespFile(bytes);
  EXPECT_TRUE(r.file.has_value()) << r.error;
  return r.file.value_or(RespFile{});
}

TEST(Axes, RangesPadTheValuesAndTellWhatCannotBeDrawn) {
  struct Case {
    const char* label;
    std::vector<double> values;
    bool withZero;
    double lo, hi;
    bool drawable;
  };
  const double largest = 1.7976931348623157e308;
  // The padding is 0.05 of the span: 1 to 3 gives 0.1 on either side, and 2 to 4 with zero
  // included spans 4 and gives 0.2. From -largest to largest the span itself overflows, so both
  // ends become infinite.
  const std::vector<Case> cases = {
      {"padded", {1, 3}, false, 0.9, 3.1, true},
      {"with_zero", {2, 4}, true, -0.2, 4.2, true},
      {"one_value", {10}, false, 9.5, 10.5, true},
      {"no_value", {}, false, 0, 1, true},
      {"non_finite_skipped", {NAN, 1, 3, INFINITY}, false, 0.9, 3.1, true},
      {"both_signs_near_largest", {-largest, largest}, false, -INFINITY, INFINITY, false},
      {"one_end_near_largest", {0, largest}, false, -largest * 0.05, INFINITY, false},
      {"finite_beyond_the_limit", {-1.6e308, 160}, false, -1.6e308 - 0.05 * (1.6e308 + 160), 160 + 0.05 * 1.6e308, false},
      {"within_the_limit", {0, 1e300}, false, -5e298, 1.05e300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Axis axis = RangeOf(c.values, 0.05, c.withZero);
    EXPECT_DOUBLE_EQ(axis.lo, c.lo);
    if (std::isfinite(c.hi)) {
      EXPECT_DOUBLE_EQ(axis.hi, c.hi);
    } else {
      // Compared exactly, because EXPECT_DOUBLE_EQ allows a few units in the last place and would
      // take the largest double for infinity.
      EXPECT_EQ(axis.hi, c.hi);
    }
    EXPECT_EQ(Drawable(axis), c.drawable);
  }
}

TEST(Axes, RefusesHostileFilesAndDrawsWorkedOnes) {
  const std::filesystem::path hostile = std::filesystem::path(PLOT_TEST_DIR) / "hostile";
  const std::optional<std::string> series =
      UndrawableRange(Parsed(ReadFixture(hostile / "series-near-largest-double.txt")));
  EXPECT_EQ(series, "the values of na, k and cl reach beyond what an axis can show (1E306)");
  const std::optional<std::string> time =
      UndrawableRange(Parsed(ReadFixture(hostile / "last-time-largest-double.txt")));
  EXPECT_EQ(time, "the values of t reach beyond what an axis can show (1E306)");

  for (const char* name : {"plaus-000", "edge-hp-zero", "edge-range-limit-initial", "fault-overflow-report-cell"}) {
    SCOPED_TRACE(name);
    const RespFile file = Parsed(ReadFixture(std::filesystem::path(PLOT_CASES_DIR) / name / "resp.txt"));
    EXPECT_EQ(UndrawableRange(file), std::nullopt);
  }
}

TEST(Axes, AFluxCellNearTheLargestDoubleIsRefused) {
  RespFile file;
  file.fluxes[kInflux].present = true;
  // Both cells are finite, but their distance of 3.4e308 is not a finite double.
  file.fluxes[kInflux].cell[3][2] = -1.7e308;
  file.fluxes[kInflux].cell[3][4] = 1.7e308;
  EXPECT_EQ(UndrawableRange(file), "the values of the Cl fluxes reach beyond what an axis can show (1E306)");
}

}  // namespace
