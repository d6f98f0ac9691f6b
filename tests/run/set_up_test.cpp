// Run set-up: parameter file layouts, the initial state and its check.
#include "run/set_up.h"

#include <gtest/gtest.h>

namespace cell {
namespace {

// Runs SetUpRun on parameter files held in memory and checks the values read, the derived initial
// state, the fault code and the text written. SetUpFrom uses a new RunState for each call and
// turns a fault into a plain code, so a test can look at the model and the output in either case.
// File puts a title and a closing line around the values, and WithValue swaps one token of the
// valid set, so a case differs from a good file in a single place.
struct SetUpResult {
  int fault = 0;
  ModelState s;
  std::string resp;
};

SetUpResult SetUpFrom(const std::string& datap) {
  RunState run;
  SetUpResult result;
  RunPlace place;
  place.input = datap;
  place.output = &result.resp;
  try {
    SetUpRun(run, place);
    // Closing is inside the try, so a fault raised while closing is reported like one from the
    // set-up.
    CloseOutput(run.files);
  } catch (const Fault& fault) {
    CloseAfterFault(run.files);
    result.fault = fault.code;
  }
  // Copied after both paths, so after a fault the result holds the model as far as it was filled.
  result.s = run.model;
  return result;
}

// Tokens are separated by exactly one blank, because WithValue finds a position by counting
// blanks.
const char* kValues =
    "140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
    "0.00001 0.00001 0.00001 2e-8 1e-8 0.0001 20";

std::string File(const std::string& values, const std::string& title = "title") {
  return title + "\r\n" + values + "\r\nend of parameters\r\n";
}

// Positions count from 1 to 24. For 6 the loop passes five blanks and stops at the kv token. The
// last token has no blank after it, so there the replacement runs to the end of the string.
std::string WithValue(int position, const std::string& token) {
  std::string values = kValues;
  std::size_t start = 0;
  for (int i = 1; i < position; ++i) start = values.find(' ', start) + 1;
  std::size_t end = values.find(' ', start);
  return values.replace(start, end == std::string::npos ? std::string::npos : end - start, token);
}

TEST(SetUpRun, ReadsTheTwentyFourValuesInFileOrder) {
  SetUpResult r = SetUpFrom(File(kValues, "My title"));
  ASSERT_EQ(r.fault, 0);
  EXPECT_EQ(r.s.titleLine, "My title");
  EXPECT_EQ(r.s.na0.v, 140);
  EXPECT_EQ(r.s.l0.v, 1.0);
  EXPECT_EQ(r.s.cl0.v, 116);
  EXPECT_EQ(r.s.lInit.v, 0.5);
  EXPECT_EQ(r.s.kp.v, 0.0001);
  EXPECT_EQ(r.s.hp, 20);
  EXPECT_EQ(r.s.A.v, 1.0);
  // 311 outside minus 244.5 inside gives 66.5. The comparison is exact, so the order of the terms
  // matters: another order may round differently.
  EXPECT_EQ(r.s.AV.v, 5.8 + 140 + 116 + 1.0 + 48.2 - 158 - 38 - 0.5 - 48);
  EXPECT_EQ(r.s.VA.v, 1.0 / r.s.AV.v);
  EXPECT_EQ(r.s.U.v, 0.0);
  EXPECT_EQ(r.s.dt.v, 0.0);
  EXPECT_EQ(r.resp, "");
}

TEST(SetUpRun, LayoutOfTheValuesDoesNotMatter) {
  std::string perLine = kValues;
  std::replace(perLine.begin(), perLine.end(), ' ', '\n');
  std::string grouped = kValues;
  // The blank is tested first, so n counts blanks only. The inserted text contains none, so it
  // does not disturb the count, and the breaks fall after values 5, 10, 15 and 20.
  for (std::size_t i = 0, n = 0; i < grouped.size(); ++i)
    if (grouped[i] == ' ' && ++n % 5 == 0) grouped.replace(i, 1, "\r\n\r\n\t");
  const SetUpResult reference = SetUpFrom(File(kValues));
  for (const std::string& values : {perLine, grouped}) {
    SetUpResult r = SetUpFrom(File(values));
    ASSERT_EQ(r.fault, 0);
    EXPECT_EQ(r.s.kp.v, reference.s.kp.v);
    EXPECT_EQ(r.s.hp, reference.s.hp);
    EXPECT_EQ(r.s.AV.v, reference.s.AV.v);
  }
}

TEST(SetUpRun, LongTitleKeeps255CharactersAndValuesStartOnTheNextLine) {
  SetUpResult r = SetUpFrom(File(kValues, std::string(400, 't')));
  ASSERT_EQ(r.fault, 0);
  EXPECT_EQ(r.s.titleLine, std::string(255, 't'));
  // The 145 characters cut from the title must not be taken for the first value.
  EXPECT_EQ(r.s.na0.v, 140);
}

TEST(SetUpRun, LinesAfterHpAreNotRead) {
  std::string values = kValues;
  EXPECT_EQ(SetUpFrom("t\r\n" + values).fault, 0);
  EXPECT_EQ(SetUpFrom("t\r\n" + values + " and more on hp's line\r\n").fault, 0);
  // 1,5 is an invalid number where a value is expected, so a run without a fault shows that these
  // lines were not parsed.
  EXPECT_EQ(SetUpFrom("t\r\n" + values + "\r\nskipped 1,5\r\nnot read 1,5\r\n").fault, 0);
}

// hp is compared only when the expected fault is 0; in the refused cases it is a filler.
struct HpCase {
  const char* token;
  int fault;
  int hp;
};

class HpToken : public ::testing::TestWithParam<HpCase> {};

TEST_P(HpToken, IsASigned16BitInteger) {
  SetUpResult r = SetUpFrom(File(WithValue(24, GetParam().token)));
  EXPECT_EQ(r.fault, GetParam().fault) << GetParam().token;
  if (GetParam().fault == 0) {
    EXPECT_EQ(r.s.hp, GetParam().hp);
  }
}

// $ marks hexadecimal. $FFFF is 65535 and too large, while $FFFFFFFF is accepted as the 32-bit
// value -1, which fits 16 bits. A decimal point or an exponent is refused even when the value is
// whole.
INSTANTIATE_TEST_SUITE_P(Tokens, HpToken,
                         ::testing::Values(HpCase{"12", 0, 12}, HpCase{"+12", 0, 12}, HpCase{"-3", 0, -3},
                                           HpCase{"$1F", 0, 31}, HpCase{"0", 0, 0}, HpCase{"32767", 0, 32767},
                                           HpCase{"-32768", 0, -32768}, HpCase{"$7FFF", 0, 32767},
                                           HpCase{"32768", kInvalidNumber, 0}, HpCase{"-32769", kInvalidNumber, 0},
                                           HpCase{"$FFFF", kInvalidNumber, 0}, HpCase{"$FFFFFFFF", 0, -1},
                                           HpCase{"5.0", kInvalidNumber, 0}, HpCase{"1e1", kInvalidNumber, 0}));

TEST(SetUpRun, InvalidNumberStopsAfterTheGroupWithEmptyResp) {
  // One position near each end of the list and one in the middle.
  for (int position : {1, 13, 23}) {
    SetUpResult r = SetUpFrom(File(WithValue(position, "1,5")));
    EXPECT_EQ(r.fault, kInvalidNumber) << position;
    EXPECT_EQ(r.resp, "");
  }
}

TEST(SetUpRun, MissingValuesAreAnInvalidNumber) {
  EXPECT_EQ(SetUpFrom("only a title\r\n").fault, kInvalidNumber);
  EXPECT_EQ(SetUpFrom("").fault, kInvalidNumber);
  EXPECT_EQ(SetUpFrom("t\r\n140 5.8 116\r\n").fault, kInvalidNumber);
  // A 0x1A character among the values gives the same fault as a file that stops there.
  EXPECT_EQ(SetUpFrom("t\r\n140 5.8 116 \x1A 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n").fault, kInvalidNumber);
}

TEST(SetUpRun, LoneLfLinesReadLikeCrLf) {
  std::string crlf = File(kValues);
  std::string lf;
  for (char c : crlf)
    if (c != '\r') lf += c;
  EXPECT_EQ(SetUpFrom(lf).s.AV.v, SetUpFrom(crlf).s.AV.v);
  EXPECT_EQ(SetUpFrom(lf).fault, 0);
}

TEST(SetUpRun, ZeroAVIsADivisionByZeroBeforeTheCheck) {
  // 24 zeros: every concentration 0.
  std::string zeros;
  for (int i = 0; i < 24; ++i) zeros += "0 ";
  SetUpResult r = SetUpFrom(File(zeros));
  // All concentrations 0 make AV 0, and 1 / AV faults before the check could write its line, so
  // resp stays empty.
  EXPECT_EQ(r.fault, kDivisionByZero);
  EXPECT_EQ(r.resp, "");
}

struct BadCase {
  int position;
  const char* token;
};

class BadInitialData : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInitialData, IsWrittenOnceAndTheRunGoesOn) {
  SetUpResult r = SetUpFrom(File(WithValue(GetParam().position, GetParam().token)));
  EXPECT_EQ(r.fault, 0);
  // Comparing the whole output also rules out a second copy of the line.
  EXPECT_EQ(r.resp, "BAD INITIAL DATA\r\n");
}

// For 400 the inside sum is 486.5 against 311 outside, so AV is -175.5 and VA is negative. For -38
// AV stays positive at 142.5, so the negative concentration itself must be noticed.
INSTANTIATE_TEST_SUITE_P(Cases, BadInitialData,
                         ::testing::Values(BadCase{9, "0"},       // lInit = 0: a cell without lithium
                                           BadCase{6, "0"},       // kv = 0: every concentration 0
                                           BadCase{6, "-1"},      // kv < 0
                                           BadCase{7, "-38"},     // na < 0
                                           BadCase{8, "400"}));   // internal osmolarity above external: VA < 0

TEST(SetUpRun, KvScalesTheInitialConcentrations) {
  SetUpResult r = SetUpFrom(File(WithValue(6, "2")));
  EXPECT_EQ(r.s.na.v, 76);
  // naInit keeps the value from the file; only the working concentrations are multiplied, 2 * 38 =
  // 76 and 2 * 48 = 96.
  EXPECT_EQ(r.s.naInit.v, 38);
  EXPECT_EQ(r.s.cl.v, 96);
}

}  // namespace
}  // namespace cell
