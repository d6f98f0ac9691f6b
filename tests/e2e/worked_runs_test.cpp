// Every worked run: resp.txt byte for byte, the console line and the status.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(E2E_CASES_DIR)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class WorkedRun : public ::testing::TestWithParam<std::string> {};

TEST_P(WorkedRun, MatchesExpectedFilesAndStatus) {
  const fs::path expected = fs::path(E2E_CASES_DIR) / GetParam();
  e2e::WorkDir dir;
  fs::copy_file(expected / "datap.txt", dir / "datap.txt");
  const e2e::ProgramResult result = e2e::RunProgram(dir);

  EXPECT_EQ(result.status, std::stoi(e2e::ReadFile(expected / "status")));
  EXPECT_EQ(e2e::WithoutLocation(result.console), e2e::WithoutLocation(e2e::ReadFile(expected / "stdout")));
  if (fs::exists(expected / "resp.txt")) {
    ASSERT_TRUE(dir.Resp().has_value());
    EXPECT_EQ(*dir.Resp(), e2e::ReadFile(expected / "resp.txt"));
  } else {
    EXPECT_FALSE(dir.Resp().has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkedRun, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
