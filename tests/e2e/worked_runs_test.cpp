// Every worked run, and every case of our own whose expected files were
// checked by hand: resp.txt byte for byte, the console line and the status.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Gathers the case directories of both roots; plain files beside them are skipped. A directory
// iterator gives its entries in no specified order, so the sort keeps the order of the tests the
// same on every machine.
std::vector<std::string> CaseDirs() {
  std::vector<std::string> dirs;
  for (const char* root : {E2E_CASES_DIR, E2E_OWN_CASES_DIR})
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.is_directory()) dirs.push_back(entry.path().string());
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

class WorkedRun : public ::testing::TestWithParam<std::string> {};

TEST_P(WorkedRun, MatchesExpectedFilesAndStatus) {
  const fs::path expected = GetParam();
  e2e::WorkDir dir;
  fs::copy_file(expected / "datap.txt", dir / "datap.txt");
  const e2e::ProgramResult result = e2e::RunProgram(dir);

  // std::stoi stops at the first character that is no digit, so a line end after the number does
  // no harm.
  EXPECT_EQ(result.status, std::stoi(e2e::ReadFile(expected / "status")));
  EXPECT_EQ(e2e::WithoutLocation(result.console), e2e::WithoutLocation(e2e::ReadFile(expected / "stdout")));
  if (fs::exists(expected / "resp.txt")) {
    ASSERT_TRUE(dir.Resp().has_value());
    EXPECT_EQ(*dir.Resp(), e2e::ReadFile(expected / "resp.txt"));
  } else {
    // A case without an expected resp.txt asserts that the program writes none.
    EXPECT_FALSE(dir.Resp().has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkedRun, ::testing::ValuesIn(CaseDirs()),
                         [](const auto& test) {
                           std::string name = fs::path(test.param).filename().string();
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // and each name once: directories a-b and a_b would collide.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
