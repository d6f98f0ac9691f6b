// cellrun end to end: the real program in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::WorkDir;
using e2e::WriteFile;

// Google Test builds a new fixture for every test, so each test has its own WorkDir, and the bare
// file names in arguments and checks both refer to it.
class Cellrun : public ::testing::Test {
 protected:
  // Two cases name this copy: --base datap.txt in the efflux test, and -o datap.txt, which must be
  // refused because it is an existing file.
  void SetUp() override { fs::copy_file(EXAMPLE_DATAP, dir / "datap.txt"); }
  e2e::CommandResult Run(const std::vector<std::string>& arguments) { return RunCommand(dir, CELLRUN_BIN, arguments); }
  // Splits at newlines and adds no empty entry after the final one, so the size is the number of
  // lines in the file, header included.
  std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::string text = ReadFile(dir / file);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  WorkDir dir;
};

TEST_F(Cellrun, TheLithiumEffluxExampleWritesTheCourseTheFluxesAndTheRun) {
  fs::copy_file(EFFLUX_EXAMPLE, dir / "efflux.txt");
  const e2e::CommandResult r = Run({"--base", "datap.txt", "--protocol", "efflux.txt", "-o", "efflux"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "efflux: 661 records up to t = 600 (complete)\n");
  const std::vector<std::string> course = Lines("efflux/course.csv");
  // 300 / 5 + 1 = 61 records count t = 0, and 300 / 0.5 = 600 follow; with the header that makes
  // 662 lines for the 661 records reported on stdout.
  ASSERT_EQ(course.size(), 1u + 61 + 600);  // 0..300 every 5, then every 0.5
  EXPECT_EQ(course[0],
            "time,segment,potential_mv,sodium,potassium,lithium,chloride,volume_per_anion_x1000,anion_charge,"
            "rate_sodium,rate_potassium,rate_lithium,rate_chloride");
  EXPECT_EQ(course[1].substr(0, 4), "0,1,");
  // Entry 61 is the record at the change. It still belongs to segment 1, and the next one, half a
  // time unit later, is the first of segment 2. The times are written unrounded, so 300 appears as
  // 299.9999999999997.
  EXPECT_EQ(course[61].substr(0, 19), "299.9999999999997,1");
  EXPECT_EQ(course[62].substr(0, 20), "300.49999999999983,2");
  const std::vector<std::string> fluxes = Lines("efflux/fluxes.csv");
  ASSERT_EQ(fluxes.size(), 3u);
  EXPECT_EQ(fluxes[0].substr(0, 47), "segment,from,change,time,net_sodium_sodium_pump");
  // rfind with position 0 can match only at the start, so this is a prefix test. The change at 0
  // opens no segment of its own: it labels segment 1, and the row holds the time at which that
  // segment ended.
  EXPECT_EQ(fluxes[1].rfind("1,0,\"l0 = 10, na0 = 130\",299.9999999999997,", 0), 0u) << fluxes[1];
  EXPECT_EQ(fluxes[2].rfind("2,300,\"l0 = 0, na0 = 140\",600.0000000000679,", 0), 0u) << fluxes[2];
  // 4 + 108 fields, and the comma in the quoted change
  EXPECT_EQ(std::count(fluxes[2].begin(), fluxes[2].end(), ','), 4 + 3 * 4 * 9 - 1 + 1);
  const std::string json = ReadFile(dir / "efflux/run.json");
  // The l0 of 1 is the base value, not the 10 or 0 the protocol sets, and the comma after it keeps
  // the text from matching 10.
  for (const char* part : {"\"program\": \"cellrun\"", "\"l0\": 1,", "\"end\": 600", "\"name\": \"complete\"",
                           "{\"segment\": 2, \"from\": 300, \"label\": \"l0 = 0, na0 = 140\""}) {
    EXPECT_NE(json.find(part), std::string::npos) << part;
  }
}

// A plain run is the protocol with only a spacing and an end.
TEST_F(Cellrun, APlainRunIsTheProtocolOfItsSpacingAndEnd) {
  WriteFile(dir / "p.txt", "record every 0.7\nend at 35\n");
  ASSERT_EQ(Run({"--protocol", "p.txt", "-o", "a"}).status, 0);
  const e2e::CommandResult r = Run({"--record-every", "0.7", "--until", "35", "-o", "b"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "a/course.csv"), ReadFile(dir / "b/course.csv"));
  EXPECT_EQ(ReadFile(dir / "a/fluxes.csv"), ReadFile(dir / "b/fluxes.csv"));
  // 35 / 0.7 = 50 intervals give 51 records, both ends counted, plus the header.
  EXPECT_EQ(Lines("b/course.csv").size(), 1u + 51);
}

// Mistakes: exit 2, one line naming what is wrong, nothing written.
TEST_F(Cellrun, RefusesMistakesWithOneLineAndWritesNothing) {
  WriteFile(dir / "bad.txt", "record every 1\nat 10 bta = 0\nend at 20\n");
  WriteFile(dir / "grid.txt", "at 10.05 beta = 0\nend at 20\n");
  WriteFile(dir / "noend.txt", "at 10 beta = 0\n");
  WriteFile(dir / "kv.txt", "at 10 kv = 2\nend at 20\n");
  WriteFile(dir / "bad-base.txt", "title\n140 5.8\n");
  // Mistakes in the options end with the hint to try --help, those inside a protocol file do not.
  // The case with both bad.txt and --until expects the option message, so that conflict has to be
  // reported before the misspelt name in the file.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--protocol", "bad.txt", "-o", "out"}, "cellrun: bad.txt line 2: unknown parameter 'bta' (did you mean beta?)\n"},
      {{"--protocol", "grid.txt", "-o", "out"},
       "cellrun: grid.txt line 1: '10.05' is between the steps at 10 and 10.1 (steps are 0.1 long)\n"},
      {{"--protocol", "noend.txt", "-o", "out"},
       "cellrun: noend.txt line 1: missing end: the last statement is end at T or end when steady\n"},
      {{"--protocol", "kv.txt", "-o", "out"},
       "cellrun: kv.txt line 1: kv cannot change during a run: it sets the initial state or the record table, "
       "which mean nothing after the start\n"},
      {{"--protocol", "missing.txt", "-o", "out"}, "cellrun: missing.txt: cannot read the protocol: No such file or directory\n"},
      {{"--protocol", "bad.txt", "--until", "5", "-o", "out"},
       "cellrun: --record-every and --until are for a run without a protocol: the protocol sets both (try "
       "'cellrun --help')\n"},
      {{"--until", "5.01", "-o", "out"},
       "cellrun: --until '5.01' is between the steps at 5 and 5.1 (steps are 0.1 long) (try 'cellrun --help')\n"},
      {{"-o", "out"}, "cellrun: missing --protocol FILE, or --until T|steady for a plain run (try 'cellrun --help')\n"},
      {{"--until", "5", "-o", "datap.txt"}, "cellrun: -o datap.txt: exists and is not a directory (try 'cellrun --help')\n"},
  };
  // The cases share one directory, so an out left behind by one of them would also fail the ones
  // after it.
  for (const auto& c : cases) {
    const e2e::CommandResult r = Run(c.arguments);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir / "out")) << c.message;
  }
  // Kept out of the table because a base file that cannot be read exits with its fault code, 106,
  // instead of 2.
  const e2e::CommandResult base = Run({"--base", "bad-base.txt", "--until", "5", "-o", "out"});
  EXPECT_EQ(base.status, 106);
  EXPECT_EQ(base.err,
            "cellrun: cannot read the base file bad-base.txt: fault 106, invalid numeric format; bad-base.txt line 3: value 3 (cl0) is missing: the data end after 2 values (24 are needed)\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// A fault in the middle: the files up to there, and when and where it stopped.
TEST_F(Cellrun, AFaultEndsTheRunAndSaysWhenAndInWhichSegment) {
  // The parser accepts gamma = 0, so the failure comes from the calculation and the exit status is
  // 1 rather than 2.
  WriteFile(dir / "p.txt", "record every 1\nat 5 gamma = 0\nend at 20\n");
  const e2e::CommandResult r = Run({"--protocol", "p.txt", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("cellrun: the run stopped at t = ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("in segment 2 (from 5, gamma = 0): "), std::string::npos) << r.err;
  EXPECT_NE(ReadFile(dir / "out/run.json").find("\"name\": \"fault\""), std::string::npos);
  EXPECT_EQ(Lines("out/course.csv").size(), 1u + 6);  // 0..5
}

// The three files are replaced together or not at all.
TEST_F(Cellrun, WritesAllThreeFilesOrNone) {
  fs::create_directories(dir / "out/fluxes.csv");  // a directory where a file must go
  const e2e::CommandResult r = Run({"--until", "5", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("cellrun: cannot write ", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out/course.csv"));
  EXPECT_FALSE(fs::exists(dir / "out/run.json"));
  // The blocking directory must be the only entry left, so no temporary or partial file may remain
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

TEST_F(Cellrun, HelpShowsTheLithiumEffluxExample) {
  const e2e::CommandResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  const std::string example = ReadFile(EFFLUX_EXAMPLE);
  for (std::size_t start = 0, end; start < example.size(); start = end + 1) {
    end = example.find('\n', start);
    // The newlines on both sides make this match a whole line of the help, indented by two spaces.
    const std::string line = "\n  " + example.substr(start, end - start) + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(r.out.find("cellrun --base datap.txt --protocol efflux.txt -o efflux"), std::string::npos);
  EXPECT_EQ(Run({"--version"}).out.rfind("cellrun (cellbalance) ", 0), 0u);
}

}  // namespace
