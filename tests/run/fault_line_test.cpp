/*
 * Checks the console line of a fault and the 32-bit location it prints: the source file's number
 * in the upper half and the line in the lower, each shown as four hex digits, with the file
 * numbers matching the README's table.
 */
#include "run/fault_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/files.h"
#include "../support/readme_faults.h"

namespace cell {
namespace {

TEST(ConsoleFaultLine, ThreeDigitCodeAndLocation) {
  EXPECT_EQ(ConsoleFaultLine(2, 0x0001ABCDu), "Runtime error 002 at 0001:ABCD.\r\n");
  EXPECT_EQ(ConsoleFaultLine(106, 0), "Runtime error 106 at 0000:0000.\r\n");
}

TEST(FaultLocation, NumbersTheListedFilesFromOne) {
  EXPECT_EQ(FaultLocation({"/any/checkout/src/run/set_up.cpp", 0x2D}), 0x0001002Du);
  EXPECT_EQ(FaultLocation({"src/solver/fast_potential_search.cpp", 7}), 0x000D0007u);
  // Only whole path components match.
  EXPECT_EQ(FaultLocation({"/x/mysrc/run/set_up.cpp", 5}), 0x00000005u);
  // A file outside the list gets number 0 and keeps its line.
  EXPECT_EQ(FaultLocation({"tests/run/fault_line_test.cpp", 9}), 0x00000009u);
}

TEST(FaultSourceFiles, AreTheReadmesTableOfFileNumbers) {
  std::vector<std::pair<int, std::string>> inCode;
  for (int i = 0; i < FaultSourceFileCount; ++i) inCode.emplace_back(i + 1, FaultSourceFiles[i]);
  EXPECT_EQ(testing::ReadmeFileNumbers(testing::ReadFile(FAULTS_PAGE)), inCode);
}

}  // namespace
}  // namespace cell
