// Reading a cellrun directory back: the numbers of its files, bit for bit,
// and one line for a file that is not as cellrun writes it.
#include "plot/run_directory.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>

#include "../support/files.h"
#include "protocol/run_files.h"

namespace cell::plot {
namespace {

namespace fs = std::filesystem;

// A directory of its own for a test, removed at its end.
struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "run-directory-XXXXXX").string();
    // mkdtemp writes the created name over the six X's in place, so the pattern must be a writable
    // string and path_ is taken from it afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  fs::path path_;
};

// The change at 30 splits the run into two segments, 0 to 30 and 30 to 60, which is what the
// segment checks below rely on.
protocol::ProtocolResult EffluxRun() {
  return protocol::RunProtocol(
      protocol::ParseProtocol("record every 2\nat 0 l0 = 10\nat 30 l0 = 0 na0 = 150\nend at 60\n", "p"),
      Parameters::Example());
}

// Takes the directory by reference: a copy's destructor would delete the directory while the test
// still needs it.
void WriteRun(const TempDir& dir, const protocol::ProtocolResult& run) {
  testing::WriteFile(dir / "course.csv", protocol::CourseCsv(run));
  testing::WriteFile(dir / "fluxes.csv", protocol::FluxesCsv(run));
}

TEST(ReadRunDirectory, GivesBackTheRecordsAndTheSegmentsOfTheRun) {
  TempDir dir;
  const protocol::ProtocolResult run = EffluxRun();
  WriteRun(dir, run);
  ASSERT_TRUE(IsRunDirectory(dir.path().string()));
  std::string why;
  const std::optional<RunDirectory> read = ReadRunDirectory(dir.path().string(), why);
  ASSERT_TRUE(read) << why;
  // Asserted rather than expected, because the loop below indexes both record lists with the same
  // r.
  ASSERT_EQ(read->course.records.size(), run.result.records.size());
  EXPECT_TRUE(read->course.fullPrecision);  // the course's numbers, not a table's rounded text
  for (std::size_t r = 0; r < run.result.records.size(); ++r) {
    const auto values = RecordValues(run.result.records[r]);
    const auto& got = read->course.records[r].value;
    // EXPECT_EQ compares doubles exactly, so a CSV text with too few digits to restore the same
    // double fails here.
    EXPECT_EQ(got[kT], values[0]);
    EXPECT_EQ(got[kU], values[1]);
    EXPECT_EQ(got[kNa], values[2]);
    EXPECT_EQ(got[kL], values[4]);
    EXPECT_EQ(got[kVA], values[6]);
    EXPECT_EQ(got[kPrcl], values[11]);
    // NaN compares unequal even to itself, so this quantity needs isnan instead of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(got[kMun]));
  }
  ASSERT_EQ(read->segments.size(), 2u);
  EXPECT_EQ(read->segments[0].change, "l0 = 10");
  EXPECT_EQ(read->segments[1].segment, 2);
  EXPECT_EQ(read->segments[1].from, 30.0);
  // The two settings of one protocol line come back joined by a comma and a space.
  EXPECT_EQ(read->segments[1].change, "l0 = 0, na0 = 150");
  EXPECT_EQ(read->segments[1].end, run.result.time);
  // The last segment's fluxes are those of the final result; the earlier segment's are found in
  // segmentEnds.
  EXPECT_EQ(read->segments[1].fluxes, run.result.fluxes);
  EXPECT_EQ(read->segments[0].fluxes, run.segmentEnds[0].fluxes);
}

TEST(ReadRunDirectory, NamesTheFileAndLineOfWhatIsWrong) {
  const protocol::ProtocolResult run = EffluxRun();
  const std::string course = protocol::CourseCsv(run);
  const std::string fluxes = protocol::FluxesCsv(run);
  const std::size_t secondRow = course.find('\n') + 1;
  const struct {
    std::string course, fluxes, message;
  } cases[] = {
      {"time,segment\n0,1\n", fluxes, "course.csv line 1: not the header cellrun writes"},
      {course.substr(0, secondRow) + "0,1\n", fluxes, "course.csv line 2: 2 fields, not 13"},
      {course.substr(0, secondRow) + "x" + course.substr(secondRow + 1), fluxes,
       "course.csv line 2: time is not a number"},
      {course, "segment,time\n", "fluxes.csv line 1: not the header cellrun writes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    testing::WriteFile(dir / "course.csv", c.course);
    testing::WriteFile(dir / "fluxes.csv", c.fluxes);
    std::string why;
    EXPECT_FALSE(ReadRunDirectory(dir.path().string(), why));
    EXPECT_EQ(why, (dir / c.message).string()) << c.message;
  }
  TempDir empty;
  EXPECT_FALSE(IsRunDirectory(empty.path().string()));
}

}  // namespace
}  // namespace cell::plot
