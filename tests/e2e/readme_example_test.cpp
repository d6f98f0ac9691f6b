// docs/files.md shows the shipped parameter file; a reader copies that block
// into a datap.txt. It must be the real file, and run as the real file does.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// The fenced block that follows the line introducing the shipped example,
// with LF line ends, as a reader copying it from the rendered page gets it.
std::string ReadmeExampleBlock() {
  std::istringstream readme(e2e::ReadFile(FILES_PAGE));
  std::string line, block;
  bool introduced = false, inside = false;
  while (std::getline(readme, line)) {
    if (inside) {
      if (line == "```") return block;
      block += line + "\n";
    } else if (line.starts_with("The shipped example, `examples/datap.txt`")) {
      introduced = true;
    } else if (introduced && line.starts_with("```")) {
      inside = true;
    }
  }
  ADD_FAILURE() << "no complete example block in " << FILES_PAGE;
  return "";
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(ReadmeExample, BlockIsTheShippedFile) {
  // With LF line ends, so that an edit with sed matches as a reader expects.
  EXPECT_EQ(ReadmeExampleBlock(), e2e::ReadFile(fs::path(EXAMPLES_DIR) / "datap.txt"));
}

TEST(ReadmeExample, BlockCopiedIntoDatapGivesTheExamplesResult) {
  e2e::WorkDir copied, crlf, shipped;
  e2e::WriteFile(copied / "datap.txt", ReadmeExampleBlock());
  // The same file with CR LF line ends, as an editor on Windows saves it,
  // runs to the same result.
  e2e::WriteFile(crlf / "datap.txt", WithCrLf(ReadmeExampleBlock()));
  ASSERT_EQ(e2e::RunProgram(crlf).status, 0);
  fs::copy_file(fs::path(EXAMPLES_DIR) / "datap.txt", shipped / "datap.txt");
  const e2e::ProgramResult fromBlock = e2e::RunProgram(copied);
  const e2e::ProgramResult fromFile = e2e::RunProgram(shipped);
  EXPECT_EQ(fromBlock.status, 0);
  EXPECT_EQ(fromBlock.console, "");
  EXPECT_EQ(fromFile.status, 0);
  ASSERT_TRUE(copied.Resp() && shipped.Resp());
  EXPECT_EQ(*copied.Resp(), *shipped.Resp());
  ASSERT_TRUE(crlf.Resp());
  EXPECT_EQ(*crlf.Resp(), *shipped.Resp());
}

}  // namespace
