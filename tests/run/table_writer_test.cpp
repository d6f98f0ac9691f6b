// The time-course table.
#include "run/table_writer.h"

#include <gtest/gtest.h>

#include "../support/test_states.h"

namespace cell {
namespace {

// Returns everything WriteRecord sent out. A fault is turned into a trailing mark such as "<fault
// 205>", so one string shows both the fields written before the stop and its code. Either way the
// output is closed before resp is returned, as buffered text would be absent otherwise.
std::string Record(const ModelState& s) {
  std::string resp;
  TextFiles files;
  CreateOutputMemory(files, &resp);
  try {
    WriteRecord(s, files);
  } catch (const Fault& fault) {
    CloseAfterFault(files);
    return resp + "<fault " + std::to_string(fault.code) + ">";
  }
  CloseOutput(files);
  return resp;
}

TEST(WriteTableHeader, HeaderThenEmptyLine) {
  std::string resp;
  TextFiles files;
  CreateOutputMemory(files, &resp);
  WriteTableHeader(files);
  CloseOutput(files);
  // The header's 115 characters, its line end and the line end of the empty line: 119 bytes.
  ASSERT_EQ(resp.size(), 115u + 2 + 2);
  EXPECT_EQ(resp.substr(0, 20), "     t  U        na ");
  EXPECT_EQ(resp.substr(115), "\r\n\r\n");
}

TEST(WriteRecord, RecordZeroOfTheTypicalCell) {
  ModelState s = testing::TypicalCell();
  s.U = -1.553;
  EXPECT_EQ(Record(s),
            "     0 -41.5   38.0  158.0     0.500   48.0  15.04  -76.3   46.8  -60.0   17.9"
            "   0.00000   0.00000   0.00000   0.00000\r\n");
}

struct MarkCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(ModelState&);
  std::size_t length;  // without CR LF
  std::size_t markAt;  // where the mark "0" stands
};

// GoogleTest finds this function through the parameter's namespace and prints the case's
// description with it when a test fails, instead of the raw bytes of the struct.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.what; }

class PotentialMark : public ::testing::TestWithParam<MarkCase> {};

// A full record has 118 characters. Each potential column is 7 wide, and the mark takes its place
// without padding, so one mark gives 118 - 6 = 112 characters and four give 118 - 24 = 94. The
// columns start at 50, 57, 64 and 71.
TEST_P(PotentialMark, WritesTheSingleCharacterZero) {
  ModelState s = testing::TypicalCell();
  s.U = -1.5;
  GetParam().change(s);
  std::string line = Record(s);
  // Two more for the line end. This has to hold before the next line indexes into the text.
  ASSERT_EQ(line.size(), GetParam().length + 2) << line;
  EXPECT_EQ(line[GetParam().markAt], '0') << line;
  EXPECT_EQ(line.find("fault"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PotentialMark,
    ::testing::Values(
        MarkCase{"no lithium outside", [](ModelState& s) { s.l0 = 0.0; }, 112, 64},
        MarkCase{"no lithium inside", [](ModelState& s) { s.l = 0.0; }, 112, 64},
        MarkCase{"negative potassium inside", [](ModelState& s) { s.k = -1.0; }, 112, 57},
        MarkCase{"negative sodium outside", [](ModelState& s) { s.na0 = -1.0; }, 112, 50},
        MarkCase{"no chloride inside", [](ModelState& s) { s.cl = 0.0; }, 112, 71},
        MarkCase{"empty medium", [](ModelState& s) { s.na0 = s.k0 = s.l0 = s.cl0 = 0.0; }, 94, 50}));

// 1e300 / 1e-300 would be 1e600, far beyond the largest double of about 1.8e308. Unlike a zero or
// negative content, which gives the mark, this stops the record with a fault.
TEST(WriteRecord, OverflowOfTheQuotientStillStops) {
  ModelState s = testing::TypicalCell();
  s.na0 = 1e300;
  s.na = 1e-300;
  std::string out = Record(s);
  EXPECT_EQ(out.substr(out.size() - 11), "<fault 205>");
  // The first seven columns are 6, 6, 7, 7, 10, 7 and 7 wide, which makes 50; the fault mark adds
  // 11.
  EXPECT_EQ(out.size(), 50u + 11) << "fields 1 to 7 stay written";
}

}  // namespace
}  // namespace cell
