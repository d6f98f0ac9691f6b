// Inputs without end (/dev/zero), huge ones and a file-size limit against
// the companion programs: each ends at once with one line naming the bound
// or the write that failed, within a small peak memory (/usr/bin/time).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <string>
#include <vector>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::CommandResult;
using e2e::WorkDir;

// Peak resident memory a refusal may take: the program and its libraries.
constexpr long kPeakKilobytes = 100'000;

struct Measured {
  CommandResult result;
  long peakKilobytes;
};

// Runs `program` under /usr/bin/time, which writes the peak resident set.
Measured RunMeasured(const WorkDir& dir, const std::string& program, std::vector<std::string> args) {
  const fs::path memory = dir / "peak.txt";
  args.insert(args.begin(), {"-f", "%M", "-o", memory.string(), program});
  Measured m{e2e::RunCommand(dir, "/usr/bin/time", args), -1};
  // After a failing command, time writes "Command exited with non-zero
  // status N" first: the figure is on the last line.
  const std::string text = e2e::ReadFile(memory);
  const std::size_t end = text.find_last_not_of('\n');
  const std::size_t start = text.find_last_of('\n', end);
  m.peakKilobytes = std::stol(text.substr(start == std::string::npos ? 0 : start + 1));
  return m;
}

std::vector<std::string> Args(std::initializer_list<std::string> words) { return words; }

// The programs that were built, by name.
std::optional<std::string> Built(const std::string& name) {
  if (name == "cellsweep") return std::string(CELLSWEEP_BIN);
  if (name == "cellsens") return std::string(CELLSENS_BIN);
#ifdef CELLPLOT_BIN
  if (name == "cellplot") return std::string(CELLPLOT_BIN);
#endif
#ifdef CELLFIT_BIN
  if (name == "cellfit") return std::string(CELLFIT_BIN);
#endif
  return std::nullopt;
}

struct InputCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::string message;  // part of the one line on standard error
};

TEST(BoundedInputs, EndlessAndHugeInputsAreRefusedAtOnceInLittleMemory) {
  WorkDir dir;
  fs::copy_file(EXAMPLE_DATAP, dir / "datap.txt");
  // One more measuring time than cellfit takes.
  {
    std::ofstream rows(dir / "rows.csv", std::ios::binary);
    rows << "t,na\n";
    for (int i = 1; i <= 100'001; ++i) rows << i << ",30\n";
  }
  e2e::WriteFile(dir / "cr.csv", "beta\r0.02\r0.03\r");
  e2e::WriteFile(dir / "line.csv", "t,na\n1," + std::string(1'000'000, 'x') + "\n");
  e2e::WriteFile(dir / "cell.csv", "t,na\n1,\x01" + std::string(3000, 'x') + "\n");
  fs::create_directory(dir / "zero");
  fs::create_symlink("/dev/zero", dir / "zero/sweep.db");
  const std::vector<InputCase> cases = {
      {"points file /dev/zero", "cellsweep", Args({"--points", "/dev/zero", "-o", "out"}),
       "cellsweep: cannot read the points file /dev/zero: line 1 is longer than 65536 bytes, the most a line may be"},
      {"points file of lone CRs", "cellsweep", Args({"--points", "cr.csv", "-o", "out"}),
       "cellsweep: cannot read the points file cr.csv: line 1 ends with a lone CR: write the file with LF or CR LF line "
       "ends"},
      {"summary /dev/zero", "cellplot", Args({"--sweep", "/dev/zero", "-o", "x.png"}),
       "cellplot: cannot read /dev/zero: line 1 is longer than 65536 bytes, the most a line may be"},
      {"sweep.db that is /dev/zero", "cellplot", Args({"--sweep", "zero", "-o", "x.png"}),
       "cellplot: cannot read zero/sweep.db: line 1 is longer than 65536 bytes"},
      {"measurements /dev/zero", "cellfit", Args({"--data", "/dev/zero", "--fit", "kp", "-o", "out"}),
       "cellfit: /dev/zero: cannot read the file: line 1 is longer than 4096 bytes, the most a line may be"},
      {"too many measuring times", "cellfit", Args({"--data", "rows.csv", "--fit", "kp", "-o", "out"}),
       "more than 100000 measuring times, the most cellfit takes"},
      {"a line of a megabyte", "cellfit", Args({"--data", "line.csv", "--fit", "kp", "-o", "out"}),
       "cellfit: line.csv: cannot read the file: line 2 is longer than 4096 bytes"},
      {"a long bad cell", "cellfit", Args({"--data", "cell.csv", "--fit", "kp", "-o", "out"}),
       "'\\x01" + std::string(59, 'x') + "...' (3001 bytes) is not a number"},
  };
  for (const InputCase& c : cases) {
    const std::optional<std::string> program = Built(c.program);
    if (!program) continue;
    SCOPED_TRACE(c.name);
    const Measured m = RunMeasured(dir, *program, c.args);
    EXPECT_EQ(m.result.status, 2) << m.result.err;
    EXPECT_NE(m.result.err.find(c.message), std::string::npos) << m.result.err;
    EXPECT_EQ(std::count(m.result.err.begin(), m.result.err.end(), '\n'), 1) << m.result.err.substr(0, 500);
    EXPECT_GT(m.peakKilobytes, 0);
    EXPECT_LT(m.peakKilobytes, kPeakKilobytes);
    std::printf("%-28s %-10s peak %ld kB\n", c.name.c_str(), c.program.c_str(), m.peakKilobytes);
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

// Under a file-size limit a write fails like any other (EFBIG), with the
// program's message and exit status 1, instead of SIGXFSZ killing it.
TEST(BoundedInputs, AFileSizeLimitIsAWriteErrorWithAMessage) {
  WorkDir dir;
  fs::copy_file(EXAMPLE_DATAP, dir / "datap.txt");
  fs::copy_file(fs::path(EXAMPLE_DATAP).parent_path() / "fit/lithium.csv", dir / "li.csv");
  fs::copy_file(fs::path(EXAMPLE_DATAP).parent_path() / "fit/datap.txt", dir / "li.txt");
  ASSERT_EQ(e2e::RunCommand(dir, CELLBALANCE_BIN, {}).status, 0);
  const std::vector<InputCase> cases = {
      {"sweep database", "cellsweep", Args({"--vary", "beta=0.01:0.05:3", "-o", "s"}), "File too large"},
      {"study database", "cellsens", Args({"--range", "beta=0.01:0.05", "--design", "sobol:16", "-o", "t"}),
       "File too large"},
      {"picture", "cellplot", Args({"resp.txt", "-o", "x.png"}), "File too large"},
      {"fit files", "cellfit", Args({"--base", "li.txt", "--data", "li.csv", "--fit", "kp=1e-6:1e-2:log", "-j", "1", "-o", "f"}),
       "File too large"},
  };
  for (const InputCase& c : cases) {
    const std::optional<std::string> program = Built(c.program);
    if (!program) continue;
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", *program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = e2e::RunCommand(dir, "bash", args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
