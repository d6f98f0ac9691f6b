// File faults of the real program: missing or unusable files and a full
// disk, with the console line, the exit status and what resp.txt holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// A complete parameter file, hp included, unlike the bare value strings of the other tests.
// ParameterFile uses no global object, so it may be called while the globals are being
// initialised.
const std::string kTypical = e2e::ParameterFile(
    "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
    "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20");

// The run stopped with the fault `code`: its exit status and its console line say so.
void ExpectStoppedWith(const e2e::ProgramResult& result, int code) {
  // The fault code serves as the exit status and also appears, with three digits, in the console
  // line.
  EXPECT_EQ(result.status, code);
  EXPECT_EQ(e2e::WithoutLocation(result.console), e2e::FaultLine(code));
}

// The complete report for kTypical, against which a report that was cut short is compared.
std::string Expected() {
  return e2e::ReadFile(fs::path(E2E_CASES_DIR) / "plaus-000" / "resp.txt");
}

TEST(FileFaults, MissingParameterFileLeavesAnOldResultUntouched) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "resp.txt", "kept for years\r\n");
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 2);
  // Together with the status this fixes the order: datap.txt is opened before resp.txt is created
  // or emptied.
  EXPECT_EQ(*dir.Resp(), "kept for years\r\n");
}

TEST(FileFaults, MissingParameterFileCreatesNoResult) {
  e2e::WorkDir dir;
  EXPECT_EQ(e2e::RunProgram(dir).status, 2);
  EXPECT_FALSE(dir.Resp().has_value());
}

TEST(FileFaults, ParameterFileThatIsADirectoryIsAccessDenied) {
  e2e::WorkDir dir;
  fs::create_directory(dir / "datap.txt");
  e2e::WriteFile(dir / "resp.txt", "old");
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 5);
  EXPECT_EQ(*dir.Resp(), "old");
}

TEST(FileFaults, ResultFileThatIsADirectoryIsAccessDenied) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", kTypical);
  fs::create_directory(dir / "resp.txt");
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 5);
  EXPECT_TRUE(fs::is_directory(dir / "resp.txt"));
}

TEST(FileFaults, ReadOnlyResultFileIsAccessDenied) {
  // Permission bits do not stop root, so the open would succeed and the test would fail for no
  // reason.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write read-only files";
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", kTypical);
  e2e::WriteFile(dir / "resp.txt", "old");
  // Removing a file depends on the rights of its directory, so WorkDir can still clean up
  // afterwards.
  fs::permissions(dir / "resp.txt", fs::perms::owner_read);
  EXPECT_EQ(e2e::RunProgram(dir).status, 5);
  EXPECT_EQ(*dir.Resp(), "old");
}

TEST(FileFaults, FullDiskIsADiskWriteError) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", kTypical);
  // /dev/full can be opened, but each write to it fails with "no space left", so the fault arises
  // in writing and not in opening.
  fs::create_symlink("/dev/full", dir / "resp.txt");
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 101);
  // The link must survive: the program writes through it and does not put a new file in its place.
  EXPECT_EQ(fs::read_symlink(dir / "resp.txt"), "/dev/full");
}

TEST(FileFaults, DiskFullInTheMiddleOfTheReportKeepsWhatWasAccepted) {
  // A file size limit of 4 blocks of 512 bytes: the disk is full after
  // 2048 bytes, which is inside the flux tables of the closing report.
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", kTypical);
  auto result = e2e::RunProgram(dir, "trap '' XFSZ; ulimit -f 4;");
  ExpectStoppedWith(result, 101);
  const std::string expected = Expected();
  // These two checks keep the cut between the two table headings. If the layout of the report
  // moves them, the limit has to be chosen anew.
  ASSERT_LT(expected.find("*        Net_flux"), 2048u);
  ASSERT_GT(expected.find("*        Influx"), 2048u);
  // Everything up to the limit must be there, byte for byte, with nothing taken back after the
  // fault.
  EXPECT_EQ(*dir.Resp(), expected.substr(0, 2048));
}

// Only the last value, hp = 5.0, is wrong. resp.txt is created before the values are read, so it
// is empty here and not absent.
TEST(FileFaults, InvalidNumberLeavesAnEmptyResult) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile("140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 "
                                                       "0.00382 0.0284 0.003 0.0227 0.00001 0.00001 0.00001 "
                                                       "2e-8 1e-8 0.0001 5.0"));
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 106);
  EXPECT_EQ(*dir.Resp(), "");
}

TEST(FileFaults, TitleOnlyFileIsAnInvalidNumber) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", "just a title\r\n");
  EXPECT_EQ(e2e::RunProgram(dir).status, 106);
  EXPECT_EQ(*dir.Resp(), "");
}

TEST(ArithmeticFaults, ZeroOsmoticBalanceStopsBeforeWritingAnything) {
  e2e::WorkDir dir;
  // The first five values add up to 200 outside, and 100 + 0 + 0 + 100 times kv = 1 gives 200
  // inside, so the difference used as a divisor is 0. Value 13, gamma, is 1 and so cannot be the
  // zero divisor.
  e2e::WriteFile(dir / "datap.txt", e2e::ParameterFile("100 0 100 0 0 1 100 0 0 100 0 0 1 0 0 0 0 0 0 0 0 0 0 1"));
  auto result = e2e::RunProgram(dir);
  ExpectStoppedWith(result, 200);
  EXPECT_EQ(*dir.Resp(), "");
}

}  // namespace
