// Reading result files back: every section, cut-off files, files that are not
// result files, and the liberties older or edited files take.
#include "plot/resp_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "../support/files.h"

namespace {

using namespace cell::plot;

// Runs the result-file reader over worked files from PLOT_CASES_DIR and over texts made from them
// by cutting, splicing or editing. CaseResp supplies the bytes, and MustParse turns them into a
// RespFile where the file has to be accepted; tests of refusal call ParseRespFile themselves to
// see the error and its line. A file cut short still counts as read, with cutShort set and the
// lost parts named in missing, while foreign text gives no file at all. The edits find their place
// by searching for exact pieces of the worked files, so a change to those files can upset tests
// far from the number changed.
std::string CaseResp(const std::string& name) {
  return cell::testing::ReadFile(std::filesystem::path(PLOT_CASES_DIR) / name / "resp.txt");
}

// A refusal is recorded as a failure with the reader's message, and the test then goes on with an
// empty RespFile, where value() would throw.
RespFile MustParse(const std::string& bytes) {
  const ParseResult result = ParseRespFile(bytes);
  EXPECT_TRUE(result.file.has_value()) << result.error;
  return result.file.value_or(RespFile{});
}

// Joins the items into one text, so that a test can search all of them at once and print them when
// it fails.
std::string AllMissing(const RespFile& file) {
  std::string all;
  for (const auto& item : file.missing) all += item + "\n";
  return all;
}

// The text up to and including the first occurrence of `marker`.
std::string UpTo(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return text.substr(0, at + marker.size());
}

// ---------------------------------------------------------------------------
// The worked runs, one row per kind of file the simulator writes.

struct WorkedFile {
  // Names the directory of the case and, with its dashes replaced, the test.
  const char* name;
  std::size_t records;
  bool hasTable, badInitialData, rangeLimit, cutShort;
  // Empty both when the file calls the ratio undefined and when the file ends before giving it;
  // osorUndefined tells the two apart, being true only for the first.
  std::optional<double> osor;
  bool osorUndefined;
  // The time expected in the low-sodium line; empty means the file must have no such line.
  std::optional<double> lowSodiumT;
};

// Holds no state of its own; it only ties the WorkedFile rows to the TEST_P below.
class WorkedFileTest : public ::testing::TestWithParam<WorkedFile> {};

TEST_P(WorkedFileTest, ReadsEverySection) {
  const WorkedFile& c = GetParam();
  const RespFile f = MustParse(CaseResp(c.name));
  EXPECT_EQ(f.records.size(), c.records);
  EXPECT_EQ(f.hasTable, c.hasTable);
  EXPECT_EQ(f.badInitialData, c.badInitialData);
  EXPECT_EQ(f.rangeLimit.has_value(), c.rangeLimit);
  EXPECT_EQ(f.cutShort, c.cutShort) << AllMissing(f);
  EXPECT_EQ(f.osor, c.osor);
  EXPECT_EQ(f.osorUndefined, c.osorUndefined);
  EXPECT_EQ(f.lowSodium.has_value(), c.lowSodiumT.has_value());
  // A line present on one side only has already failed above; the check keeps this comparison from
  // dereferencing an empty optional.
  if (f.lowSodium && c.lowSodiumT) {
    EXPECT_DOUBLE_EQ(f.lowSodium->t, *c.lowSodiumT);
  }
  // The two must agree: a file is cut short exactly when something is named as missing.
  EXPECT_EQ(f.missing.empty(), !c.cutShort);
  // This holds for the cut files too, because their cut lies after the table or they have no
  // records.
  for (const Record& r : f.records) EXPECT_EQ(r.fields, kColumnCount);
}

// A file without a table is not necessarily cut short: edge-range-limit-initial has no records but
// a whole report with its OSOR value, while fault-gamma-zero has neither and counts as cut.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkedFileTest,
    ::testing::Values(WorkedFile{"plaus-000", 11, true, false, false, false, 1.66, false, {}},
                      WorkedFile{"edge-k0-zero", 11, true, false, false, false, {}, true, {}},
                      WorkedFile{"edge-low-sodium", 11, true, false, false, false, 0.0, false, 12.3},
                      WorkedFile{"edge-range-limit-initial", 0, false, false, true, false, 4.37, false, {}},
                      WorkedFile{"edge-hp-zero", 2, true, false, false, false, 1.79, false, {}},
                      WorkedFile{"fault-overflow-report-cell", 2, true, true, false, true, {}, false, {}},
                      WorkedFile{"fault-gamma-zero", 0, false, false, false, true, {}, false, {}}),
    [](const auto& test) {
      // GoogleTest allows only letters, digits and underscores in these names, so edge-k0-zero
      // becomes edge_k0_zero.
      std::string name = test.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(RespParser, ReadsTheNumbersOfEachSection) {
  const RespFile f = MustParse(CaseResp("plaus-000"));
  const Record& last = f.records.back();
  EXPECT_EQ(last.value[kT], 20);
  EXPECT_EQ(last.value[kU], -46.5);
  EXPECT_EQ(last.value[kNa], 36.7);
  EXPECT_EQ(last.value[kL], 0.274);
  EXPECT_EQ(last.value[kVA], 13.57);
  EXPECT_EQ(last.value[kMucl], 15.6);
  EXPECT_EQ(last.value[kPrcl], -0.42731);
  // The size is checked first, and fatally, because the lines below index up to 21.
  ASSERT_EQ(f.echo.size(), kEchoNames.size());
  EXPECT_EQ(f.echo[0], 140);                          // na0
  EXPECT_EQ(f.echo[19], 73.68);                       // A/V
  EXPECT_EQ(f.echo[21], 20);                          // hp
  // Cells are addressed by table, then row, then column, so [1][2] is the K row and the Channel
  // column.
  EXPECT_EQ(f.fluxes[kNetFlux].cell[1][2], -1.3745);  // K, Channel
  EXPECT_EQ(f.fluxes[kInflux].cell[3][7], 0.4371);    // Cl, NKCC
  EXPECT_EQ(f.fluxes[kEfflux].cell[0][0], -1.4325);   // Na, PUMPN
  for (const FluxTable& table : f.fluxes) EXPECT_TRUE(table.present);
}

TEST(RespParser, ReadsTheZeroMarkOfAPotentialColumn) {
  // k0 = 0: the muk column is the single "0", glued to mun ("-79.10  -62.8").
  const RespFile f = MustParse(CaseResp("edge-k0-zero"));
  // Splitting at blanks would take "-79.10" as one number and leave the line a field short. Read
  // with one decimal it is -79.1, and the 0 left over is the mark of the second potential column,
  // so -62.8 still lands in mul.
  const Record& first = f.records.front();
  EXPECT_EQ(first.potentialMark, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(first.value[kMun], -79.1);
  EXPECT_EQ(first.value[kMul], -62.8);
  EXPECT_EQ(first.value[kMucl], 20.8);
  EXPECT_EQ(f.records[10].value[kPrcl], -0.922);
}

TEST(RespParser, ReadsTheRangeLimitLinesAndLowSodiumLine) {
  const RespFile limit = MustParse(CaseResp("edge-range-limit-initial"));
  ASSERT_TRUE(limit.rangeLimit.has_value());
  EXPECT_EQ(limit.rangeLimit->unach, 0.195);
  EXPECT_EQ(limit.rangeLimit->ukon, 0.208);
  const RespFile low = MustParse(CaseResp("edge-low-sodium"));
  ASSERT_TRUE(low.lowSodium.has_value());
  EXPECT_EQ(low.lowSodium->na, 0.0097);
}

TEST(RespParser, ReadsARangeLimitAfterRecords) {
  // A range limit in a step: the records so far, the three lines, the report.
  const std::string full = CaseResp("plaus-000");
  const std::string limit = CaseResp("edge-range-limit-initial");
  // The search finds the end of the last range-limit line and the empty line after it; adding 2
  // keeps the first line end and drops the second.
  const std::string lines = limit.substr(0, limit.find("\r\n\r\n") + 2);
  // The first piece ends with the fourth record. The last piece starts 2 bytes into the match, at
  // the empty line before the report, so the records in between are left out and the report keeps
  // the empty line that opens it.
  const std::string bytes = UpTo(full, "-0.64391\r\n") + lines + full.substr(full.find("\r\n\r\n*") + 2);
  const RespFile f = MustParse(bytes);
  EXPECT_FALSE(f.cutShort) << AllMissing(f);
  EXPECT_EQ(f.records.size(), 4u);
  ASSERT_TRUE(f.rangeLimit.has_value());
  EXPECT_EQ(f.rangeLimit->ukon, 0.208);
  // This is the OSOR of plaus-000; the file that lent the range-limit lines has 4.37, so the
  // report read is the right one.
  EXPECT_EQ(f.osor, 1.66);
}

TEST(RespParser, ReadsFieldsWiderThanTheirWidth) {
  // Values of 1E100 push the rest of their line to the right.
  const RespFile f = MustParse(CaseResp("fault-overflow-report-cell"));
  EXPECT_EQ(f.records[0].value[kU], 0.0);
  EXPECT_EQ(f.records[0].value[kNa], 1e100);
  // The potassium after the wide sodium value is still found, so a field has to start where the
  // one before it ended, not at a fixed column.
  EXPECT_EQ(f.records[0].value[kK], 5.8);
  EXPECT_EQ(f.records[0].value[kL], 1e100);
  EXPECT_EQ(f.records[0].value[kVA], -8.62);
  EXPECT_EQ(f.echo[20], 1e123);  // kp
  EXPECT_DOUBLE_EQ(*f.fluxes[kNetFlux].cell[0][2], 1.581601465500e84);
  // The file stops in the sodium row of the Influx table, after five cells.
  EXPECT_DOUBLE_EQ(*f.fluxes[kInflux].cell[0][2], 3.8222463038e97);
  // Five cells were read, so columns 0 to 4 hold values and column 5 is empty, as are the rows
  // never reached. An empty cell is thus told apart from a flux of zero.
  EXPECT_TRUE(f.fluxes[kInflux].cell[0][4].has_value());
  EXPECT_FALSE(f.fluxes[kInflux].cell[0][5].has_value());
  EXPECT_FALSE(f.fluxes[kInflux].cell[1][0].has_value());
  EXPECT_FALSE(f.fluxes[kEfflux].present);
  // One cut gives one item, which names the place of the cut and everything lost after it.
  ASSERT_EQ(f.missing.size(), 1u);
  EXPECT_EQ(f.missing[0],
            "the closing report is cut off in the Influx table (Na row after 5 of 9 cells); missing: the rest of "
            "the Influx table, the Efflux table and the OSOR line");
}

// ---------------------------------------------------------------------------
// Files cut short: everything before the cut is read, and the cut is named.

struct CutCase {
  const char* label;
  std::string bytes;
  std::size_t records;
  // Counts the fields read before the cut, of the 15 a whole record has.
  int lastRecordFields;  // -1: not checked
  const char* missing;   // a part of the joined missing items
};

std::vector<CutCase> CutCases() {
  const std::string full = CaseResp("plaus-000");
  // Ends inside the record of t = 10, after two fields, and the cases add the rest by hand.
  // Records are 2 apart from t = 0 and the messages count from 0, so this is record 5 and six
  // records are expected. Seven more numbers make 9 fields. With "0.35" at the end only 4 count,
  // because that column has three decimals and a number short of them is not taken.
  const std::string record5 = UpTo(full, "    10 -44.2");
  const std::string limit = CaseResp("edge-range-limit-initial");
  return {
      {"empty", "", 0, -1, "the file is empty"},
      {"only_warning", "BAD INITIAL DATA\r\n", 0, -1, "missing: the time-course table and the closing report"},
      {"header_only", UpTo(full, "prcl \r\n\r\n"), 0, -1, "every record of the time-course table"},
      {"half_header", full.substr(0, 40), 0, -1, "the time-course table"},
      // A fault in a potential column leaves the fields before it, without a line end.
      {"record_cut_in_potentials", record5 + "   37.1  161.6     0.353   41.4  14.16  -79.7   44.6", 6, 9,
       "record 5 is cut off after 9 of 15 fields"},
      {"record_cut_mid_number", record5 + "   37.1  161.6     0.35", 6, 4, "record 5 is cut off after 4 of 15 fields"},
      {"table_without_report", UpTo(full, "-0.42731\r\n"), 11, kColumnCount, "missing: the closing report"},
      {"report_first_line", UpTo(full, "-0.42731\r\n\r\n"), 11, -1,
       "the closing report ends before the parameter echo"},
      {"echo_cut", UpTo(full, "   -2.23\r\n"), 11, -1, "the closing report is cut off in the parameter echo"},
      {"net_flux_row_cut", UpTo(full, "*            K    0.9550  0.0091"), 11, -1,
       "cut off in the Net_flux table (K row after 2 of 9 cells)"},
      {"before_efflux",
       UpTo(full, "*            Cl   0.0000  0.0000  0.9742  0.1624  0.0012  0.0000  0.0067  0.4371  0.0016\r\n"), 11,
       -1, "ends before the Efflux table; missing: the Efflux table and the OSOR line"},
      {"osor_label_only", UpTo(full, "*            OSOR "), 11, -1, "missing: the OSOR value"},
      {"range_limit_cut", UpTo(limit, "        RANGE LIMIT\r\n***"), 0, -1, "the range-limit lines are cut off"},
  };
}

// Each cut must give a file rather than an error, even for no bytes at all, with the lost part
// named.
TEST(RespParser, ReadsFilesCutShort) {
  for (const CutCase& c : CutCases()) {
    SCOPED_TRACE(c.label);
    const RespFile f = MustParse(c.bytes);
    EXPECT_TRUE(f.cutShort);
    EXPECT_EQ(f.records.size(), c.records);
    if (c.lastRecordFields >= 0 && !f.records.empty()) {
      EXPECT_EQ(f.records.back().fields, c.lastRecordFields);
    }
    EXPECT_NE(AllMissing(f).find(c.missing), std::string::npos) << AllMissing(f);
  }
}

TEST(RespParser, ReadsEveryBeginningOfEveryWorkedFile) {
  // Whatever the point at which a fault (or a full disk) cuts a file, what is
  // left is a result file; before the OSOR line is complete it is cut short.
  for (const char* name :
       {"plaus-000", "edge-k0-zero", "edge-low-sodium", "edge-range-limit-initial", "fault-overflow-report-cell"}) {
    const std::string full = CaseResp(name);
    // A file that has no OSOR line, such as the overflow case, never becomes complete, so its
    // whole length stands in for the end of that line.
    const std::size_t osorEnd =
        full.find("OSOR ") == std::string::npos ? full.size() : full.find("\r\n", full.find("OSOR "));
    // Starts at the empty file and includes the whole one; every beginning is parsed afresh, so
    // the work grows with the square of the file's length.
    for (std::size_t n = 0; n <= full.size(); ++n) {
      const ParseResult r = ParseRespFile(std::string_view(full).substr(0, n));
      ASSERT_TRUE(r.file.has_value()) << name << " cut at " << n << ": " << r.error;
      // From five bytes before the end of the OSOR line onwards only acceptance is checked, not
      // whether the file counts as cut.
      if (n < osorEnd - 5) {
        ASSERT_TRUE(r.file->cutShort) << name << " cut at " << n;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Not result files: the first line not understood is named.

struct ForeignCase {
  const char* label;
  std::string bytes;
  // Counted from 1, with empty lines included.
  int line;
  std::string error;
};

TEST(RespParser, RejectsFilesThatAreNotResultFiles) {
  const std::string full = CaseResp("plaus-000");
  std::string alteredRecord = full;
  const auto at = alteredRecord.find("     4 -42.6");
  alteredRecord.replace(at, 12, "     4 -42,6");
  const std::vector<ForeignCase> cases = {
      {"parameter_file", "cell balance run\r\n140 5.8 116 1.0 48.2\r\n", 1,
       "line 1 is not part of a result file: \"cell balance run\""},
      // An empty line may begin the closing report, so the next line is the one named.
      {"blank_line_first", "\r\nsomething\r\n", 2, "line 2 is not part of a result file: \"something\""},
      {"binary", std::string("\x01\x02PNG", 5), 1, "line 1 is not part of a result file: \"\\x01\\x02PNG\""},
      {"decimal_comma_in_record", alteredRecord, 5, "line 5 is not part of a result file: \"     4 -42,6"},
      {"text_after_report", full + "notes: second run\r\n", 35, "line 35 is not part of a result file"},
      {"record_too_short", UpTo(full, "prcl \r\n\r\n") + "     0 -41.5   38.0\r\n", 3, "line 3"},
      {"long_line_is_shortened", std::string(100, 'x') + "\r\n", 1, "\"" + std::string(60, 'x') + "...\""},
  };
  for (const ForeignCase& c : cases) {
    SCOPED_TRACE(c.label);
    const ParseResult r = ParseRespFile(c.bytes);
    EXPECT_FALSE(r.file.has_value());
    EXPECT_EQ(r.errorLine, c.line);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    // The message has to stay on one line, whatever bytes it quotes.
    EXPECT_EQ(r.error.find('\n'), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Liberties of older or edited files.

TEST(RespParser, AcceptsOtherLineEndsAndTrailingMarks) {
  const std::string full = CaseResp("plaus-000");
  std::string lf;
  for (std::size_t i = 0; i < full.size(); ++i) {
    // Drops a CR only where an LF follows, so just the line ends change.
    if (!(full[i] == '\r' && i + 1 < full.size() && full[i + 1] == '\n')) lf += full[i];
  }
  std::string trimmed;  // trailing blanks of every line removed, as some editors do
  std::istringstream lines(lf);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    trimmed += line + "\n";
  }
  const RespFile reference = MustParse(full);
  // The variants are LF line ends, a Ctrl-Z after the report, empty lines after it, and trailing
  // blanks removed. Each must give the same last record, fluxes and OSOR as the untouched file.
  for (const std::string& variant : {lf, full + "\x1a", full + "\r\n\r\n", trimmed}) {
    const RespFile f = MustParse(variant);
    EXPECT_FALSE(f.cutShort) << AllMissing(f);
    ASSERT_EQ(f.records.size(), reference.records.size());
    EXPECT_EQ(f.records.back().value, reference.records.back().value);
    EXPECT_EQ(f.fluxes[kEfflux].cell, reference.fluxes[kEfflux].cell);
    EXPECT_EQ(f.osor, reference.osor);
  }
}

TEST(RespParser, FallsBackToBlankSeparatedNumbers) {
  // A record and a flux row written with other decimals than today's.
  const std::string full = CaseResp("plaus-000");
  std::string older = full;
  const auto at = older.find("     2 -42.0");
  const auto end = older.find("\r\n", at);
  // Replaces the record up to its line end, which stays. With one decimal per potential, "-42.00"
  // would leave a 0 over that is no valid next field, so this line can be read only by splitting
  // at blanks, which gives all 15 numbers.
  older.replace(at, end - at,
                "2 -42.00 37.80 158.80 0.4630 46.50 14.830 -77.00 46.30 -62.60 17.70 -0.1 0.4 -0.01 -0.7");
  const RespFile f = MustParse(older);
  EXPECT_EQ(f.records[1].fields, kColumnCount);
  EXPECT_EQ(f.records[1].value[kL], 0.463);
  EXPECT_EQ(f.records[1].value[kPrcl], -0.7);
}

struct ScanCase {
  const char* text;
  int decimals;
  std::optional<double> value;
  // Where scanning must stop, just past the last decimal; it stays 0 when no number is taken, so
  // that a caller can try the same place another way.
  std::size_t end;
};

// The decimals decide where a number ends: "0.00000001116.49" with 8 of them stops after 10
// characters and leaves 116.49 for the next field. Too few decimals are refused, and so is a point
// where none is expected, as in "4.1" with 0.
TEST(RespParser, ScansFixedPointNumbersByTheirDecimals) {
  const std::vector<ScanCase> cases = {
      {"  -41.5", 1, -41.5, 7},
      {"     0 -41.5", 0, 0.0, 6},
      {"   0.00000   0.00000", 5, 0.0, 10},
      {"0.00001581601465500000000000000000000000000000000000000000000000000000000000000000000000000.0000", 4, 0.0, 6},
      {"  -0.0", 1, -0.0, 6},
      {"0.00000001116.49", 8, 1e-8, 10},
      {"  41", 1, std::nullopt, 0},
      {"  4.1", 0, std::nullopt, 0},
      {"  4.1", 2, std::nullopt, 0},
      {" -", 1, std::nullopt, 0},
      {"", 1, std::nullopt, 0},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t pos = 0;
    const auto value = ScanFixed(c.text, pos, c.decimals);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(pos, c.end);
    // Minus zero compares equal to zero, so the sign needs a check of its own.
    if (value && *value == 0) {
      EXPECT_EQ(std::signbit(*value), std::signbit(*c.value));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading in pieces, and the limits that keep the memory bounded.

// Reads `bytes` handed over `piece` bytes at a time.
ParseResult ParseInPieces(std::string_view bytes, std::size_t piece) {
  // The view is captured by reference and shortened at each call, so the next call goes on where
  // this one stopped; the bytes themselves stay untouched. Once it is empty the function returns
  // 0, which ends the input.
  return ParseResp([&bytes, piece](char* buffer, std::size_t capacity) {
    const std::size_t n = std::min({capacity, piece, bytes.size()});
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  });
}

TEST(RespParser, ReadsInPiecesAsInOnePiece) {
  // One byte at a time splits every CR LF between two pieces.
  const std::string full = CaseResp("edge-low-sodium");
  std::string crOnly;
  for (const char c : full) {
    // Leaves the CRs as the only line ends.
    if (c != '\n') crOnly += c;
  }
  // The last variant loses its final 40 bytes, so that the account of a cut file is compared as
  // well.
  for (const std::string& bytes : {full, crOnly + "\x1a\x1a", full.substr(0, full.size() - 40)}) {
    const ParseResult whole = ParseRespFile(bytes);
    ASSERT_TRUE(whole.file.has_value()) << whole.error;
    for (const std::size_t piece : {1, 2, 7}) {
      SCOPED_TRACE(piece);
      const ParseResult pieces = ParseInPieces(bytes, piece);
      ASSERT_TRUE(pieces.file.has_value()) << pieces.error;
      ASSERT_EQ(pieces.file->records.size(), whole.file->records.size());
      EXPECT_EQ(pieces.file->records.back().value, whole.file->records.back().value);
      EXPECT_EQ(pieces.file->fluxes[kEfflux].cell, whole.file->fluxes[kEfflux].cell);
      EXPECT_EQ(pieces.file->lowSodium.has_value(), whole.file->lowSodium.has_value());
      EXPECT_EQ(pieces.file->missing, whole.file->missing);
    }
  }
}

// The file's table with its record lines repeated to `records` lines.
std::string WithRecords(const std::string& full, std::size_t records) {
  const std::string head = UpTo(full, "prcl \r\n\r\n");
  // Searching from the end of the header finds the empty line before the report; adding 2 keeps
  // the last record's line end in the table and leaves the empty line to the report.
  const std::size_t tableEnd = full.find("\r\n\r\n*", head.size()) + 2;
  const std::string table = full.substr(head.size(), tableEnd - head.size());
  std::vector<std::string> lines;
  // Each piece keeps its CR LF, and the table ends with one, so the search succeeds for every
  // line.
  for (std::size_t at = 0; at < table.size();) {
    const std::size_t end = table.find("\r\n", at) + 2;
    lines.push_back(table.substr(at, end - at));
    at = end;
  }
  std::string out = head;
  // Starts again at the first record after the last, so the times fall back to 0 again and again;
  // the reader does not insist that they rise.
  for (std::size_t i = 0; i < records; ++i) out += lines[i % lines.size()];
  return out + full.substr(tableEnd);
}

TEST(RespParser, RefusesFilesBeyondItsLimits) {
  const std::string full = CaseResp("plaus-000");
  // The limit itself is still allowed; one record more is refused, below.
  const RespFile most = MustParse(WithRecords(full, kMaxRecords));
  EXPECT_EQ(most.records.size(), kMaxRecords);
  EXPECT_FALSE(most.cutShort);

  const ParseResult tooMany = ParseRespFile(WithRecords(full, kMaxRecords + 1));
  EXPECT_FALSE(tooMany.file.has_value());
  EXPECT_EQ(tooMany.errorLine, static_cast<int>(kMaxRecords) + 3);
  EXPECT_EQ(tooMany.error, "more than 100000 records (line 100003): not a result file of cellbalance, which writes at most 11");

  const ParseResult longest = ParseRespFile(full + std::string(kMaxLineLength, ' ') + "\r\n");
  EXPECT_TRUE(longest.file.has_value()) << longest.error;
  const ParseResult tooLong = ParseRespFile(full + std::string(kMaxLineLength + 1, ' ') + "\r\n");
  EXPECT_FALSE(tooLong.file.has_value());
  EXPECT_EQ(tooLong.error, "line 35 is longer than 65536 characters: not a result file");
}
