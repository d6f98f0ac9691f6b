// cellplot on a cellrun directory: the real programs in a temporary
// directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::WorkDir;

// Counts each "/Type /Page" but not "/Type /Pages", the page tree node that begins the same way: a
// two-page file with one tree node has three hits and gives 2.
int PdfPages(const std::string& bytes) {
  int pages = 0;
  for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos; at = bytes.find("/Type /Page", at + 1)) {
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  }
  return pages;
}

class CellrunPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(EXAMPLE_DATAP, dir / "datap.txt");
    fs::copy_file(EFFLUX_EXAMPLE, dir / "efflux.txt");
    // A failed ASSERT in SetUp skips the test body, so no test goes on to plot a missing
    // directory.
    ASSERT_EQ(RunCommand(dir, CELLRUN_BIN, {"--protocol", "efflux.txt", "-o", "efflux"}).status, 0);
  }
  WorkDir dir;
};

TEST_F(CellrunPictures, DrawsTheCourseAndTheFluxesOfEachSegment) {
  const e2e::CommandResult png = RunCommand(dir, CELLPLOT_BIN, {"efflux", "-o", "efflux.png"});
  ASSERT_EQ(png.status, 0) << png.err;
  EXPECT_TRUE(ReadFile(dir / "efflux.png").starts_with("\x89PNG\r\n\x1a\n"));
  // A PNG holds one picture, so the second goes to a file with -2 before the extension, while the
  // PDF below keeps both as pages.
  EXPECT_TRUE(ReadFile(dir / "efflux-2.png").starts_with("\x89PNG\r\n\x1a\n"));
  const e2e::CommandResult pdf = RunCommand(dir, CELLPLOT_BIN, {"efflux", "-o", "efflux.pdf"});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  EXPECT_EQ(PdfPages(ReadFile(dir / "efflux.pdf")), 2);
}

TEST_F(CellrunPictures, RefusesADirectoryWhoseFilesAreNotCellruns) {
  // Only fluxes.csv is replaced; the other files stay as cellrun wrote them, so the refusal must
  // come from checking this header.
  e2e::WriteFile(dir / "efflux/fluxes.csv", "segment,time\n1,2\n");
  const e2e::CommandResult r = RunCommand(dir, CELLPLOT_BIN, {"efflux", "-o", "efflux.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cellplot: efflux/fluxes.csv line 1: not the header cellrun writes\n");
  EXPECT_FALSE(fs::exists(dir / "efflux.png"));
}

}  // namespace
