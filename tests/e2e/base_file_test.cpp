// A base parameter file that cannot be read gets the same words and the
// same exit status (its fault code) from every program that reads one:
// the reader's line, value, parameter and token with cellbalance's hints,
// naming the file that was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_runner.h"

namespace {

struct Program {
  const char* name;
  const char* binary;
  std::vector<std::string> arguments;  // before "--base FILE"
};

std::vector<Program> BuiltPrograms() {
  std::vector<Program> programs = {{"cellrun", CELLRUN_BIN, {"--until", "5", "-o", "out"}}};
#ifdef CELLSWEEP_BIN
  programs.push_back({"cellsweep", CELLSWEEP_BIN, {"--vary", "beta=0.01:0.05:2", "-o", "out"}});
#endif
#ifdef CELLSENS_BIN
  programs.push_back({"cellsens", CELLSENS_BIN, {"--range", "beta=0.02:0.06", "--design", "sobol:16", "-o", "out"}});
#endif
#ifdef CELLFIT_BIN
  programs.push_back({"cellfit", CELLFIT_BIN, {"--data", "li.csv", "--fit", "kp", "-o", "out"}});
#endif
#ifdef CELLSTEADY_BIN
  programs.push_back({"cellsteady", CELLSTEADY_BIN, {"-o", "out"}});
#endif
  return programs;
}

TEST(BaseFile, EveryProgramGivesTheReadersWordsAndTheFaultCode) {
  const struct {
    const char* label;
    const char* file;      // written as the base file; nullptr: none
    const char* path;      // given as --base
    int status;
    std::string message;   // after "PROGRAM: "
  } cases[] = {
      {"missing", nullptr, "none.txt", 2,
       "cannot read the base file none.txt: fault 002, file not found; cannot open none.txt: No such file or directory"},
      {"decimal comma", "title\r\n140 5,8 116\r\n", "sub/bad.txt", 106,
       "cannot read the base file sub/bad.txt: fault 106, invalid numeric format; sub/bad.txt line 2: value 2 (k0): "
       "\"5,8\" is not a number (a decimal comma? write 5.8)"},
      {"short", "title\r\n140 5.8 116\r\n", "short.txt", 106,
       "cannot read the base file short.txt: fault 106, invalid numeric format; short.txt line 3: value 4 (l0) is "
       "missing: the data end after 3 values (24 are needed)"},
  };
  for (const Program& program : BuiltPrograms()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(program.name) + ": " + c.label);
      e2e::WorkDir dir;
      std::filesystem::create_directory(dir / "sub");
      if (c.file != nullptr) e2e::WriteFile(dir / c.path, c.file);
      e2e::WriteFile(dir / "li.csv", "t,l\n1,2\n2,3\n");
      std::vector<std::string> arguments = program.arguments;
      arguments.insert(arguments.end(), {"--base", c.path});
      const e2e::CommandResult r = e2e::RunCommand(dir, program.binary, arguments);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, std::string(program.name) + ": " + c.message + "\n");
      EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
  }
}

}  // namespace
