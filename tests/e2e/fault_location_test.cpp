// The example of docs/faults.md of a fault location, through the real program: the
// parameter it names, set in the example cell, gives exactly the console line
// shown, at the line and in the file (by the page's table of numbers) that
// the page says.
#include <gtest/gtest.h>

#include <string>

#include "e2e/program_runner.h"
#include "support/files.h"
#include "support/readme_faults.h"

namespace {

TEST(ReadmeFaultExample, IsWhatTheProgramPrints) {
  const std::string readme = cell::testing::ReadFile(FAULTS_PAGE);
  const auto example = cell::testing::FindReadmeFaultExample(readme);
  ASSERT_TRUE(example.has_value()) << "no example console line with its explanation in docs/faults.md";
  ASSERT_EQ(example->parameter, "gamma");

  // The example cell with its pump ratio gamma replaced.
  std::string datap = e2e::ReadFile(std::string(EXAMPLES_DIR) + "/datap.txt");
  const std::string pumps = "\n0.05 0.039 1.5";
  ASSERT_NE(datap.find(pumps), std::string::npos);
  datap.replace(datap.find(pumps), pumps.size(), "\n0.05 0.039 " + example->value);
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", datap);
  const e2e::ProgramResult result = e2e::RunProgram(dir);
  EXPECT_EQ(result.console, example->consoleLine + "\r\n");

  // SSSS:OOOO agrees with the sentence and the table.
  const std::string location = example->consoleLine.substr(example->consoleLine.find(" at ") + 4, 9);
  EXPECT_EQ(std::stoi(location.substr(5, 4), nullptr, 16), example->line);
  const int fileNumber = std::stoi(location.substr(0, 4), nullptr, 16);
  bool found = false;
  for (const auto& [number, file] : cell::testing::ReadmeFileNumbers(readme)) {
    if (number == fileNumber) {
      EXPECT_EQ(file, example->file);
      found = true;
    }
  }
  EXPECT_TRUE(found) << "file number " << fileNumber << " is not in the table of docs/faults.md";
}

}  // namespace
