// The result a sweep keeps of a run agrees with the resp.txt of that run:
// outcome, record count, final state, OSOR and the low-sodium time.
#include "sweep/point_result.h"
#include "run/file_run.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "../support/files.h"
#include "base/number_text.h"

namespace cell::sweep {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;

// Text already as wide as the column comes back uncut, so a value too big for its field fails the
// comparison instead of losing digits. "20" at width 6 gets four blanks in front.
std::string RightAligned(const std::string& text, std::size_t w) {
  return text.size() >= w ? text : std::string(w - text.size(), ' ') + text;
}

// Whether a line starts like a record line: t:6:0 then U:6:1, that is
// blanks, digits, blanks, an optional minus, digits, a point and a digit.
bool IsRecordLine(const std::string& line) {
  std::size_t i = line.find_first_not_of(' ');
  // Moves the shared position i past a run of digits and tells whether there was at least one, so
  // each call continues where the last one stopped.
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    return i > start;
  };
  // An empty or blank line gives npos and is turned down before any character is read.
  if (i == std::string::npos || !digits()) return false;
  while (i < line.size() && line[i] == ' ') ++i;
  // The blanks before the potential may be missing: "-100.0" fills its six characters and follows
  // the time directly.
  if (i < line.size() && line[i] == '-') ++i;
  // The length check comes first, as both the point and the digit after it are read by index.
  if (!digits() || i + 1 >= line.size() || line[i] != '.') return false;
  return std::isdigit(static_cast<unsigned char>(line[i + 1])) != 0;
}

// The complete (CR LF ended) record lines of a resp.txt.
std::vector<std::string> RecordLines(const std::string& resp) {
  std::vector<std::string> lines;
  // Text after the last CR LF is never looked at, so a line that a fault cut short does not count
  // as a record.
  for (std::size_t at = 0, end; (end = resp.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string line = resp.substr(at, end - at);
    if (IsRecordLine(line)) lines.push_back(line);
  }
  return lines;
}

// Runs the same bytes twice, once into a resp.txt and once through ReadParameters, Simulate and
// SummarizeResult, then compares what the two say. The file's side is taken from its text alone.
void CheckAgainstResp(const std::string& name, const std::string& datap) {
  SCOPED_TRACE(name);
  std::string resp;
  RunState run;
  const RunOutcome outcome = RunSimulationOnBytes(run, datap, resp);
  const ParameterReading reading = ReadParameters(datap);
  PointResult r;
  if (reading.parameters) {
    r = SummarizeResult(Simulate(*reading.parameters));
  } else {
    // Nothing was simulated here, so only the code is filled in; the kFault expected below then
    // has to be the outcome a new PointResult starts with.
    r.faultCode = reading.faultCode;
  }

  const std::vector<std::string> records = RecordLines(resp);
  // Compared before the return for faults, so the records written ahead of a fault must agree too.
  EXPECT_EQ(r.records, static_cast<int>(records.size()));
  if (outcome.exitStatus != 0) {
    EXPECT_EQ(r.outcome, Outcome::kFault);
    EXPECT_EQ(r.faultCode, outcome.exitStatus);
    return;
  }
  // The first search needs a CR LF in front, which makes it match a whole line; the second covers
  // that line at the very start of the text, where nothing precedes it.
  const bool rangeLimit = resp.find("\r\n       RANGE LIMIT\r\n") != std::string::npos ||
                          resp.rfind("       RANGE LIMIT\r\n", 0) == 0;
  EXPECT_EQ(r.outcome == Outcome::kRangeLimit, rangeLimit);
  // With faults and range limits ruled out, stopping short of 11 records leaves only a steady
  // state.
  if (!rangeLimit && records.size() < 11) {
    EXPECT_EQ(r.outcome, Outcome::kSteady);
  }

  // Without a range limit the last record shows the final state.
  if (!rangeLimit && !records.empty() && records.back().size() == 118) {
    // The slices are 6, 6, 7, 7, 10, 7 and 7 characters wide and follow one another from 0 to 50.
    // A value wider than its field would shift the rest, hence the exact length asked for above.
    const std::string& last = records.back();
    EXPECT_EQ(last.substr(0, 6), RightAligned(FormatFixed(r.t, 0), 6));
    EXPECT_EQ(last.substr(6, 6), RightAligned(FormatFixed(r.U, 1), 6));
    EXPECT_EQ(last.substr(12, 7), RightAligned(FormatFixed(r.na, 1), 7));
    EXPECT_EQ(last.substr(19, 7), RightAligned(FormatFixed(r.k, 1), 7));
    EXPECT_EQ(last.substr(26, 10), RightAligned(FormatFixed(r.l, 3), 10));
    EXPECT_EQ(last.substr(36, 7), RightAligned(FormatFixed(r.cl, 1), 7));
    EXPECT_EQ(last.substr(43, 7), RightAligned(FormatFixed(r.VA, 2), 7));
  }
  // "n/a" is padded to the same 8 characters as a number, and the CR LF in the search makes the
  // value end its line.
  const std::string osorLine = "*            OSOR " + (r.osor ? RightAligned(FormatFixed(*r.osor, 2), 8) : "     n/a");
  EXPECT_NE(resp.find(osorLine + "\r\n"), std::string::npos) << osorLine;
  EXPECT_EQ(resp.find("LOW SODIUM  t=") != std::string::npos, r.tLow.has_value());
  if (r.tLow) {
    EXPECT_NE(resp.find("t=" + RightAligned(FormatFixed(*r.tLow, 4), 9)), std::string::npos);
  }
}

TEST(SummarizeResult, AgreesWithTheResultFileOfEveryWorkedRun) {
  for (const auto& entry : fs::directory_iterator(E2E_CASES_DIR)) {
    CheckAgainstResp(entry.path().filename().string(), ReadFile(entry.path() / "datap.txt"));
  }
}

std::string File(const std::string& values) { return "t\r\n" + values + "\r\nend\r\n"; }

TEST(SummarizeResult, CountsOnlyCompleteRecords) {
  // A potential column of record 0 overflows (na0/na): the line stays partial.
  const auto overflowInRecord0 = [](const std::string& hp) {
    // The sizes are carried by zeros in the mantissas, since a token's exponent goes no further
    // than 63. hp comes last, so both calls below share the other 23 values.
    return File(
        "1000000000000000000000000000000000000000000000000000000000e63 5.8 116 1 48.2 "
        ".0000000000000000000000000000000000001e-63 "
        ".000000000000000000000000000000000000000000000000000000001e-63 158 0.5 48 "
        "0.05 0.039 1.5 0 0.0284 0.003 0.0227 0 1e-05 1e-05 0 1e-08 0 " + hp);
  };
  CheckAgainstResp("overflow in record 0", overflowInRecord0("20"));
  CheckAgainstResp("overflow in record 0, hp 0", overflowInRecord0("0"));
  // Only steady after record 1 (hp 0) and a fault in the set-up.
  CheckAgainstResp("hp 0", File("140 5.8 116 1 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
                                "1e-5 1e-5 1e-5 2e-8 1e-8 1e-4 0"));
  CheckAgainstResp("AV = 0", File("1 0 0 0 0 1 0.5 0 0 0.5 0 0 1 0 0 0 0 0 0 0 0 0 0 1"));
}

TEST(SummarizeResult, ClassifiesOutcomes) {
  // The parameters are dereferenced unchecked: a text given here must be one the reader takes.
  const auto summarize = [](const std::string& datap) { return SummarizeResult(Simulate(*ReadParameters(datap).parameters)); };
  const std::string steady = File("140 5.8 116 1 48.2 1 38 158 0.5 48 0.05 0.039 1.5 0.00382 0.0284 0.003 0.0227 "
                                  "1e-5 1e-5 1e-5 2e-8 1e-8 1e-4 -4");
  PointResult r = summarize(steady);
  EXPECT_EQ(r.outcome, Outcome::kSteady);
  // Records 0 and 1, the same early stop as with hp 0 above, here with a negative hp.
  EXPECT_EQ(r.records, 2);
  EXPECT_EQ(OutcomeName(r.outcome), "steady");

  // The same values but for a 0 as the 13th and hp 20; the fault arises in the simulation, since
  // the text itself reads without one.
  const std::string gammaZero = File("140 5.8 116 1 48.2 1 38 158 0.5 48 0.05 0.039 0 0.00382 0.0284 0.003 0.0227 "
                                     "1e-5 1e-5 1e-5 2e-8 1e-8 1e-4 20");
  r = summarize(gammaZero);
  EXPECT_EQ(r.outcome, Outcome::kFault);
  EXPECT_EQ(r.faultCode, 200);
  EXPECT_EQ(OutcomeName(r.outcome), "fault");
}

}  // namespace
}  // namespace cell::sweep
