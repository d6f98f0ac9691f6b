#include "plot/resp_parser.h"

#include "plot/plot_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

#include "base/number_text.h"

namespace cell::plot {

namespace {

using layout::kBadInitialData;
using layout::kEchoHeader1;
using layout::kEchoHeader2;
using layout::kFluxHeaders;
using layout::kTableHeader;
// A fixed text without its leading blanks (the reader skips blanks itself).
constexpr std::string_view Unindented(std::string_view s) { return s.substr(s.find_first_not_of(' ')); }

// Both range-limit lines (the scan's and the driver's) are this text after blanks.
constexpr std::string_view kRangeLimit = Unindented(layout::kDriverRangeLimit);
static_assert(kRangeLimit == Unindented(layout::kScanRangeLimit));
constexpr std::string_view kScanLinePrefix = layout::kScanIntervalPrefix;
constexpr std::string_view kUkon = Unindented(layout::kScanIntervalMiddle);
constexpr std::string_view kOsor = layout::kOsorValue.name;
constexpr std::string_view kNotApplicable = layout::kOsorUndefined;
constexpr std::string_view kLowSodiumTime = layout::kLowSodiumTime;
constexpr std::string_view kLowSodiumNa = Unindented(layout::kLowSodiumNa);

constexpr std::array<int, kColumnCount> kRecordDecimals = [] {
  std::array<int, kColumnCount> d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = layout::kRecordColumns[i].decimals;
  return d;
}();
constexpr std::array<int, layout::kEchoValues1.size()> kEcho1Decimals = [] {
  std::array<int, layout::kEchoValues1.size()> d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = layout::kEchoValues1[i].column.decimals;
  return d;
}();
constexpr std::array<int, layout::kEchoValues2.size() + 1> kEcho2Decimals = [] {
  std::array<int, layout::kEchoValues2.size() + 1> d{};
  for (std::size_t i = 0; i + 1 < d.size(); ++i) d[i] = layout::kEchoValues2[i].column.decimals;
  d.back() = layout::kEchoHp.decimals;
  return d;
}();
constexpr int kCellDecimals = layout::kFluxCell.decimals;

struct Line {
  std::string_view text;
  bool ended = true;  // followed by a line end
};

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (IsBlankChar(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  return s;
}

bool IsBlank(std::string_view s) { return Trim(s).empty(); }

void SkipBlanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && IsBlankChar(s[pos])) ++pos;
}

// Cuts the bytes that `read_` delivers into lines at CR LF, LF or a lone CR,
// holding one line at a time. End-of-file marks (code 26) at the very end are
// dropped. The last line has `ended` false when the bytes do not end with a
// line end. A line longer than kMaxLineLength stops the reading.
class LineSplitter {
 public:
  explicit LineSplitter(const ReadBytes& read) : read_(read), buffer_(kPieceSize) {}

  // Moves to the next line; false at the end of the bytes or at a line that
  // is too long (see `tooLong`).
  bool Next(Line& line) {
    text_.clear();
    while (true) {
      if (pos_ == size_ && !Refill()) {
        // The end of the bytes: marks at the very end are not part of a line.
        while (!text_.empty() && text_.back() == '\x1a') text_.pop_back();
        if (text_.empty()) return false;
        line = {text_, false};
        return true;
      }
      const char c = buffer_[pos_++];
      if (skipLf_) {
        skipLf_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n') {
        skipLf_ = c == '\r';
        line = {text_, true};
        return true;
      }
      if (text_.size() == kMaxLineLength) {
        tooLong_ = true;
        return false;
      }
      text_ += c;
    }
  }

  bool tooLong() const { return tooLong_; }

 private:
  static constexpr std::size_t kPieceSize = 1 << 16;

  bool Refill() {
    pos_ = 0;
    size_ = read_(buffer_.data(), buffer_.size());
    return size_ > 0;
  }

  const ReadBytes& read_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, size_ = 0;
  std::string text_;
  bool skipLf_ = false;  // the last line ended with CR: an LF right after it belongs to it
  bool tooLong_ = false;
};

// True when `rest` could be the first characters of a number field: blanks,
// an optional minus, digits, an optional point and digits.
bool IsFieldBeginning(std::string_view rest) {
  std::size_t pos = 0;
  SkipBlanks(rest, pos);
  if (pos < rest.size() && rest[pos] == '-') ++pos;
  while (pos < rest.size() && IsDigit(rest[pos])) ++pos;
  if (pos < rest.size() && rest[pos] == '.') ++pos;
  while (pos < rest.size() && IsDigit(rest[pos])) ++pos;
  return pos == rest.size();
}

std::optional<double> ToNumber(std::string_view token) {
  double value = 0;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (true) {
    SkipBlanks(s, pos);
    if (pos >= s.size()) return words;
    const std::size_t start = pos;
    while (pos < s.size() && !IsBlankChar(s[pos])) ++pos;
    words.push_back(s.substr(start, pos - start));
  }
}

// Fields of one line read by ScanFields.
struct Fields {
  std::vector<double> values;
  std::vector<bool> marks;       // the field was the single "0" mark
  bool restBlank = false;        // nothing but blanks after the last field read
  bool restIsBeginning = false;  // what follows could begin the next field
};

// Reads numbers with the given decimals from `pos` on, as far as they go.
// Fields for which `markable` holds may instead be the single character "0".
Fields ScanFields(std::string_view text, std::size_t pos, const int* decimals, std::size_t count,
                  const std::function<bool(std::size_t)>& markable = {}) {
  Fields f;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = pos;
    SkipBlanks(text, at);
    // The simulator never writes a leading zero before a digit, so a "0" not
    // followed by a point is the mark, whatever comes after it.
    if (markable && markable(i) && at < text.size() && text[at] == '0' &&
        (at + 1 == text.size() || text[at + 1] != '.')) {
      f.values.push_back(0.0);
      f.marks.push_back(true);
      pos = at + 1;
      continue;
    }
    const std::optional<double> value = ScanFixed(text, pos, decimals[i]);
    if (!value) break;
    f.values.push_back(*value);
    f.marks.push_back(false);
  }
  const std::string_view rest = text.substr(std::min(pos, text.size()));
  f.restBlank = IsBlank(rest);
  f.restIsBeginning = IsFieldBeginning(rest);
  return f;
}

// Whitespace-separated numbers, as a last resort for a line whose fields do
// not have the expected decimals (a file written by an older program).
std::optional<std::vector<double>> SplitNumbers(std::string_view text, std::size_t count) {
  const auto words = SplitWords(text);
  if (words.size() != count) return std::nullopt;
  std::vector<double> values;
  for (const auto word : words) {
    const auto value = ToNumber(word);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

// Shows a line in an error message: at most 60 bytes, those that would not
// print as themselves escaped (Printable).
std::string Quote(std::string_view text) {
  std::string shown = Printable(text.substr(0, 60));
  if (text.size() > 60) shown += "...";
  return "\"" + shown + "\"";
}

std::string JoinWithAnd(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += (i + 1 == items.size()) ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The report's sections, for naming what a cut-off report lacks.
struct ReportSection {
  const char* name;
  int firstStep, lastStep;
};
constexpr std::array<ReportSection, 5> kReportSections = {{
    {"the parameter echo", 1, 4},
    {"the Net_flux table", 5, 9},
    {"the Influx table", 10, 14},
    {"the Efflux table", 15, 19},
    {"the OSOR line", 20, 20},
}};
constexpr int kLastReportStep = 20;

class Reader {
 public:
  explicit Reader(const ReadBytes& read) : lines_(read) { Advance(); }

  ParseResult Run() {
    if (AtEnd() && !lines_.tooLong()) {
      file_.cutShort = true;
      file_.missing.push_back("everything: the file is empty");
      return {std::move(file_), 0, {}};
    }
    if (!AtEnd() && MatchesLiteral(kBadInitialData)) {
      file_.badInitialData = true;
      Advance();
    }
    if (!AtEnd() && MatchesLiteral(kTableHeader)) ReadTable();
    if (!AtEnd() && MatchesLiteral(kRangeLimit, true)) ReadRangeLimit();
    if (!tooManyRecords_ && !AtEnd() && IsBlank(Current().text) && Current().ended) ReadReport();
    while (reportDone_ && !AtEnd() && IsBlank(Current().text)) Advance();
    if (!AtEnd() && !Current().ended && IsBlank(Current().text)) {
      Advance();  // blanks of a line that was never finished
      file_.cutShort = true;
    }
    if (lines_.tooLong()) {
      return {std::nullopt, number_,
              "line " + std::to_string(number_) + " is longer than " + std::to_string(kMaxLineLength) +
                  " characters: not a result file"};
    }
    if (tooManyRecords_) {
      return {std::nullopt, number_,
              "more than " + std::to_string(kMaxRecords) + " records (line " + std::to_string(number_) +
                  "): not a result file of cellbalance, which writes at most " + std::to_string(kRecordsWritten)};
    }
    if (!AtEnd()) {
      return {std::nullopt, number_,
              "line " + std::to_string(number_) + " is not part of a result file: " + Quote(Current().text)};
    }
    NoteMissingSections();
    return {std::move(file_), 0, {}};
  }

 private:
  bool AtEnd() const { return atEnd_; }
  const Line& Current() const { return current_; }
  // Moves to the next line; the current line's text is gone after it.
  void Advance() {
    if (atEnd_) return;
    ++number_;
    atEnd_ = !lines_.Next(current_);
  }

  // True when the current line is `literal`, blanks at its end (and, with
  // `ignoreLeading`, at its start) not counted; or, as a last line without a
  // line end, a non-empty beginning of it.
  bool MatchesLiteral(std::string_view literal, bool ignoreLeading = false) const {
    std::string_view text = ignoreLeading ? Trim(Current().text) : TrimRight(Current().text);
    literal = ignoreLeading ? Trim(literal) : TrimRight(literal);
    if (text == literal) return true;
    if (Current().ended || text.empty()) return false;
    return literal.substr(0, text.size()) == text;
  }

  // Records the last line as cut off (it has no line end).
  void NoteCut(const std::string& what) {
    file_.cutShort = true;
    file_.missing.push_back(what);
  }

  void ReadTable() {
    file_.hasTable = true;
    Advance();
    if (!AtEnd() && IsBlank(Current().text) && Current().ended) Advance();
    while (!AtEnd()) {
      const Line& line = Current();
      Fields f = ScanFields(line.text, 0, kRecordDecimals.data(), kColumnCount,
                            [](std::size_t i) { return i >= kMun && i <= kMucl; });
      Record record;
      if (f.values.size() == kColumnCount && f.restBlank) {
        // a whole record
      } else if (line.ended) {
        const auto split = SplitNumbers(line.text, kColumnCount);
        if (!split) return;
        f.values = *split;
        f.marks.assign(kColumnCount, false);
      } else if (!f.restIsBeginning || f.values.empty()) {
        return;
      }
      if (file_.records.size() == kMaxRecords) {
        tooManyRecords_ = true;
        return;
      }
      record.fields = static_cast<int>(f.values.size());
      for (std::size_t i = 0; i < f.values.size(); ++i) {
        record.value[i] = f.values[i];
        if (i >= kMun && i <= kMucl) record.potentialMark[i - kMun] = f.marks[i];
      }
      file_.records.push_back(record);
      const bool ended = line.ended;
      Advance();
      if (!ended && record.fields < kColumnCount) {
        NoteCut("record " + std::to_string(file_.records.size() - 1) + " is cut off after " +
                std::to_string(record.fields) + " of 15 fields");
      }
    }
  }

  // The scan's two lines and the driver's line; the first is current.
  void ReadRangeLimit() {
    RangeLimit limit;
    bool complete = false;
    const bool firstEnded = Current().ended;
    Advance();
    if (firstEnded && !AtEnd() && ReadScanLine(Current(), limit)) {
      const bool ended = Current().ended;
      Advance();
      if (ended && !AtEnd() && MatchesLiteral(kRangeLimit, true)) {
        complete = Current().ended;
        Advance();
      }
    }
    file_.rangeLimit = limit;
    if (!complete && AtEnd()) NoteCut("the range-limit lines are cut off");
  }

  // "***************unach=   0.195 ukon=   0.208"
  bool ReadScanLine(const Line& line, RangeLimit& limit) const {
    const std::string_view text = line.text;
    if (text.size() < kScanLinePrefix.size()) return !line.ended && kScanLinePrefix.starts_with(text);
    if (!text.starts_with(kScanLinePrefix)) return false;
    std::size_t pos = kScanLinePrefix.size();
    limit.unach = ScanFixed(text, pos, layout::kScanIntervalEnd.decimals);
    SkipBlanks(text, pos);
    if (limit.unach && text.substr(pos).starts_with(kUkon)) {
      pos += kUkon.size();
      limit.ukon = ScanFixed(text, pos, layout::kScanIntervalEnd.decimals);
    }
    return !line.ended || (limit.ukon && IsBlank(text.substr(pos)));
  }

  // The report's steps after its first (empty) line: 1-4 the parameter echo,
  // 5-19 the three flux tables (a header and four rows each), 20 the OSOR
  // line. Returns false when the current line is not what the step expects.
  bool ReadReportStep(int step) {
    const Line& line = Current();
    switch (step) {
      case 1:
        return MatchesLiteral(kEchoHeader1);
      case 2:
        return ReadEchoValues(line, kEcho1Decimals.data(), kEcho1Decimals.size());
      case 3:
        return MatchesLiteral(kEchoHeader2);
      case 4:
        return ReadEchoValues(line, kEcho2Decimals.data(), kEcho2Decimals.size());
      case kLastReportStep:
        return ReadOsor(line);
      default: {
        const int table = (step - 5) / 5;
        const int row = (step - 5) % 5 - 1;
        if (row < 0) {
          if (!MatchesLiteral(kFluxHeaders[table])) return false;
          file_.fluxes[table].present = true;
          return true;
        }
        return ReadFluxRow(line, file_.fluxes[table], row);
      }
    }
  }

  bool ReadEchoValues(const Line& line, const int* decimals, std::size_t count) {
    if (!line.text.starts_with("*")) return false;
    Fields f = ScanFields(line.text, 1, decimals, count);
    if (f.values.size() != count || !f.restBlank) {
      if (line.ended) {
        const auto split = SplitNumbers(line.text.substr(1), count);
        if (!split) return false;
        f.values = *split;
      } else if (!f.restIsBeginning) {
        return false;
      }
    }
    file_.echo.insert(file_.echo.end(), f.values.begin(), f.values.end());
    return true;
  }

  bool ReadFluxRow(const Line& line, FluxTable& table, int row) {
    const std::string_view text = line.text;
    std::size_t pos = 0;
    if (text.empty() || text[0] != '*') return false;
    pos = 1;
    SkipBlanks(text, pos);
    const std::string_view symbol = kIonSymbols[row];
    const std::string_view after = text.substr(pos);
    if (!after.starts_with(symbol)) return !line.ended && symbol.starts_with(after);
    pos += symbol.size();
    if (pos < text.size() && !IsBlankChar(text[pos])) return false;
    std::array<int, kPathwayCount> decimals;
    decimals.fill(kCellDecimals);
    Fields f = ScanFields(text, pos, decimals.data(), kPathwayCount);
    if (f.values.size() != kPathwayCount || !f.restBlank) {
      if (line.ended) {
        const auto split = SplitNumbers(text.substr(pos), kPathwayCount);
        if (!split) return false;
        f.values = *split;
      } else if (!f.restIsBeginning) {
        return false;
      }
    }
    for (std::size_t i = 0; i < f.values.size(); ++i) table.cell[row][i] = f.values[i];
    cellsInCutRow_ = static_cast<int>(f.values.size());
    return true;
  }

  bool ReadOsor(const Line& line) {
    const std::string_view text = TrimRight(line.text);
    std::size_t pos = 0;
    if (text.empty() || text[0] != '*') return false;
    pos = 1;
    SkipBlanks(text, pos);
    const std::string_view rest = text.substr(pos);
    if (!rest.starts_with(kOsor)) return !line.ended && kOsor.starts_with(rest);
    pos += 4;
    file_.hasOsorLine = true;
    SkipBlanks(text, pos);
    if (text.substr(pos) == kNotApplicable) {
      file_.osorUndefined = true;
      return true;
    }
    if (pos == text.size()) return !line.ended;
    file_.osor = ScanFixed(text, pos, layout::kOsorValue.decimals);
    if (!file_.osor) {
      if (line.ended) return false;
      return IsFieldBeginning(text.substr(pos)) || kNotApplicable.starts_with(text.substr(pos));
    }
    return pos == text.size();
  }

  // "LOW SODIUM  t=  12.3000  na=   0.0097"
  bool ReadLowSodium(const Line& line) {
    const std::string_view text = TrimRight(line.text);
    constexpr std::string_view kLabel = layout::kLowSodiumLabel.substr(0, layout::kLowSodiumLabel.find_last_not_of(' ') + 1);
    if (!text.starts_with(kLabel)) {
      if (line.ended || text.empty() || !kLabel.starts_with(text)) return false;
      NoteCut("the LOW SODIUM line is cut off");
      return true;
    }
    std::size_t pos = kLabel.size();
    SkipBlanks(text, pos);
    LowSodium low;
    bool whole = false;
    if (text.substr(pos).starts_with(kLowSodiumTime)) {
      pos += kLowSodiumTime.size();
      if (const auto t = ScanFixed(text, pos, layout::kLowSodiumValue.decimals)) {
        low.t = *t;
        SkipBlanks(text, pos);
        if (text.substr(pos).starts_with(kLowSodiumNa)) {
          pos += kLowSodiumNa.size();
          if (const auto na = ScanFixed(text, pos, layout::kLowSodiumValue.decimals)) {
            low.na = *na;
            whole = pos == text.size();
          }
        }
      }
    }
    if (whole) {
      file_.lowSodium = low;
      return true;
    }
    if (line.ended) return false;
    NoteCut("the LOW SODIUM line is cut off");
    return true;
  }

  void ReadReport() {
    file_.hasReport = true;
    Advance();
    for (int step = 1; step <= kLastReportStep; ++step) {
      if (AtEnd()) {
        NoteReportCut(step, false);
        return;
      }
      cellsInCutRow_ = -1;
      if (!ReadReportStep(step)) return;
      const bool ended = Current().ended;
      Advance();
      const bool wholeOsor = step == kLastReportStep && (file_.osor || file_.osorUndefined);
      if (!ended && !wholeOsor) {
        NoteReportCut(step, true);
        return;
      }
    }
    reportDone_ = true;
    if (!AtEnd() && !IsBlank(Current().text) && ReadLowSodium(Current())) Advance();
  }

  // Names what a report lacks that ends at `step`, within it when `inStep`.
  void NoteReportCut(int step, bool inStep) {
    std::size_t section = 0;
    while (kReportSections[section].lastStep < step) ++section;
    const ReportSection& s = kReportSections[section];
    std::string where;
    std::vector<std::string> lacking;
    if (step == s.firstStep && !inStep) {
      where = std::string("the closing report ends before ") + s.name;
      lacking.push_back(s.name);
    } else {
      where = std::string("the closing report is cut off in ") + s.name;
      if (step >= 5 && step <= 19 && (step - 5) % 5 > 0 && inStep && cellsInCutRow_ >= 0) {
        where += " (" + std::string(kIonSymbols[(step - 5) % 5 - 1]) + " row after " + std::to_string(cellsInCutRow_) +
                 " of 9 cells)";
      }
      if (step == kLastReportStep) {
        lacking.push_back("the OSOR value");
      } else {
        lacking.push_back(std::string("the rest of ") + s.name);
      }
    }
    for (std::size_t later = section + 1; later < kReportSections.size(); ++later) {
      lacking.push_back(kReportSections[later].name);
    }
    NoteCut(where + "; missing: " + JoinWithAnd(lacking));
  }

  // After the whole file: the sections that never began.
  void NoteMissingSections() {
    if (reportDone_) return;
    file_.cutShort = true;
    std::vector<std::string> absent;
    if (!file_.hasTable && !file_.rangeLimit) absent.push_back("the time-course table");
    if (file_.hasTable && file_.records.empty()) absent.push_back("every record of the time-course table");
    if (!file_.hasReport) absent.push_back("the closing report");
    if (!absent.empty()) file_.missing.push_back("the file ends early; missing: " + JoinWithAnd(absent));
  }

  LineSplitter lines_;
  Line current_;
  bool atEnd_ = false;
  int number_ = 0;  // 1-based number of the current line
  bool tooManyRecords_ = false;
  RespFile file_;
  bool reportDone_ = false;
  int cellsInCutRow_ = -1;
};

}  // namespace

std::optional<double> ScanFixed(std::string_view text, std::size_t& pos, int decimals) {
  std::size_t at = pos;
  SkipBlanks(text, at);
  const std::size_t start = at;
  if (at < text.size() && text[at] == '-') ++at;
  const std::size_t digits = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  if (at == digits) return std::nullopt;
  if (decimals > 0) {
    if (at >= text.size() || text[at] != '.') return std::nullopt;
    ++at;
    for (int i = 0; i < decimals; ++i, ++at) {
      if (at >= text.size() || !IsDigit(text[at])) return std::nullopt;
    }
  } else if (at < text.size() && text[at] == '.') {
    return std::nullopt;
  }
  const auto value = ToNumber(text.substr(start, at - start));
  if (value) pos = at;
  return value;
}

ParseResult ParseResp(const ReadBytes& read) { return Reader(read).Run(); }

ParseResult ParseRespFile(std::string_view bytes) {
  return ParseResp([&bytes](char* buffer, std::size_t capacity) {
    const std::size_t n = std::min(capacity, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    bytes.remove_prefix(n);
    return n;
  });
}

std::vector<Record> TimeCourseRecords(const RespFile& file) {
  std::vector<Record> records;
  for (const Record& r : file.records) {
    if (r.fields > kVA) records.push_back(r);
  }
  return records;
}

bool HasFluxCells(const RespFile& file) {
  for (const FluxTable& table : file.fluxes) {
    for (const auto& row : table.cell) {
      for (const auto& cell : row) {
        if (cell) return true;
      }
    }
  }
  return false;
}

}  // namespace cell::plot
