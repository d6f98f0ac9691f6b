// cellbalance's few arguments: help and version print and touch no file;
// anything else is refused before any file is opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Text that no run of the program would write, so a resp.txt that was truncated or replaced cannot
// compare equal to it.
const std::string kOldResult = "an earlier result\r\n";

// A directory where a run would read datap.txt and replace resp.txt.
void PrepareRun(const e2e::WorkDir& dir) {
  // The shipped datap.txt is valid, so only the arguments can keep the program from running to the
  // end and replacing resp.txt.
  fs::copy_file(fs::path(EXAMPLES_DIR) / "datap.txt", dir / "datap.txt");
  e2e::WriteFile(dir / "resp.txt", kOldResult);
}

TEST(CellbalanceArguments, HelpAndVersionPrintAndTouchNoFile) {
  // "--he" shows that a shortened long option is accepted, and "--help --version" that the first
  // of two options decides what is printed.
  const struct {
    const char* arguments;
    const char* starts;
  } cases[] = {
      {"-h", "Usage: cellbalance\n"},        {"--help", "Usage: cellbalance\n"},
      {"--he", "Usage: cellbalance\n"},      {"-V", "cellbalance 1."},
      {"--version", "cellbalance 1."},       {"--help --version", "Usage: cellbalance\n"},
  };
  for (const auto& c : cases) {
    e2e::WorkDir dir;
    PrepareRun(dir);
    const e2e::ProgramResult run = e2e::RunProgram(dir, "", c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments;
    EXPECT_TRUE(run.console.starts_with(c.starts)) << c.arguments << ": " << run.console;
    EXPECT_EQ(run.errors, "") << c.arguments;
    EXPECT_EQ(dir.Resp(), kOldResult) << c.arguments;
  }
  // Help must also work where there is no datap.txt, and must not create resp.txt.
  e2e::WorkDir empty;
  EXPECT_EQ(e2e::RunProgram(empty, "", "--help").status, 0);
  EXPECT_FALSE(fs::exists(empty / "resp.txt"));
}

TEST(CellbalanceArguments, OtherArgumentsAreRefusedWithOneLineAndNoFileTouched) {
  // A word is refused as a whole: "-hV" is not split into -h and -V. In "--help extra" the stray
  // word wins over the help, so nothing is printed on standard output. In the last case the shell
  // runs printf, so the program receives the byte octal 033, which its message shows as \x1B.
  const struct {
    const char* arguments;
    const char* named;
  } cases[] = {
      {"-x", "unknown option '-x'"},
      {"--helpme", "unknown option '--helpme'"},
      {"-hV", "unknown option '-hV'"},
      {"datap.txt", "unexpected argument 'datap.txt'"},
      {"--help extra", "unexpected argument 'extra'"},
      {"--", "unknown option '--'"},
      {"\"$(printf '\\033[2J')\"", "unexpected argument '\\x1B[2J'"},  // an escape sequence, shown escaped
  };
  for (const auto& c : cases) {
    e2e::WorkDir dir;
    PrepareRun(dir);
    const e2e::ProgramResult run = e2e::RunProgram(dir, "", c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.console, "") << c.arguments;
    EXPECT_TRUE(run.errors.starts_with(std::string("cellbalance: ") + c.named)) << c.arguments << ": " << run.errors;
    // The first line feed must also be the last character, which allows exactly one line.
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << c.arguments << ": one line";
    EXPECT_EQ(dir.Resp(), kOldResult) << c.arguments;
  }
  e2e::WorkDir empty;
  EXPECT_EQ(e2e::RunProgram(empty, "", "-x").status, 2);
  EXPECT_FALSE(fs::exists(empty / "resp.txt"));
}

}  // namespace
