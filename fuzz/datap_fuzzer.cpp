// libFuzzer target: arbitrary bytes as datap.txt through a whole run in
// process (set-up, potential searches, table, closing report, fault stop).
//
// Every input is run four times, and the runs are checked against each other
// and against the rules for resp.txt:
//   A  the usual search, the usual output buffer, no limit on the output;
//   B  the literal search, and an output buffer emptied on every write, so
//      that B's resp.txt is exactly what was written (nothing can be lost in
//      a buffer); it must equal A's byte for byte, with A's exit status;
//   C  as A, but the output accepts only L bytes, L < |A's resp.txt| chosen
//      from the last two input bytes: the run must stop with 101 (or with
//      A's own later fault) and leave exactly the first L bytes of A's file;
//   D  as C with the unbuffered output: the write fault must stop the run at
//      the line end that completes the line it hit.
// Any violation aborts with a description, which libFuzzer reports as a
// crash; so do sanitizer reports, hangs and uncaught exceptions.
//
// Run length: hp above kMaxHp (40) is lowered to kMaxHp in the bytes handed to
// the program (the token is rewritten in place, padded with leading zeros,
// so every other byte keeps its position and meaning).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/file_run.h"
#include "run/text_io.h"

namespace {

// Longer runs for a special campaign: -DDATAP_FUZZER_MAX_HP=2000.
#ifndef DATAP_FUZZER_MAX_HP
#define DATAP_FUZZER_MAX_HP 40
#endif
constexpr std::int32_t kMaxHp = DATAP_FUZZER_MAX_HP;
const std::size_t kDefaultCapacity = cell::OutputFile{}.capacity;

struct Result {
  int status = 0;
  std::string console;
  std::string resp;
};

std::string Printable(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      text += escape;
    }
  }
  return text;
}

[[noreturn]] void Fail(const char* what, std::string_view input, const Result& got, const Result* reference = nullptr) {
  std::fprintf(stderr, "\n*** %s\n--- datap.txt (%zu bytes)\n%s\n--- status %d, console \"%s\"\n--- resp.txt (%zu bytes)\n%s\n",
               what, input.size(), Printable(input).c_str(), got.status, Printable(got.console).c_str(),
               got.resp.size(), Printable(got.resp).c_str());
  if (reference != nullptr) {
    std::fprintf(stderr, "--- reference run: status %d, resp.txt (%zu bytes)\n%s\n", reference->status,
                 reference->resp.size(), Printable(reference->resp).c_str());
  }
  std::abort();
}

// The input with hp lowered to kMaxHp, found by reading the bytes exactly as
// the set-up does; the input unchanged when hp is at most kMaxHp or is not
// read without a fault.
std::string WithBoundedHp(std::string_view bytes) {
  std::string input(bytes);
  cell::TextFiles files;
  cell::OpenInputMemory(files, bytes);
  cell::ReadLineText(files, 255);
  cell::SkipLine(files);
  for (int i = 0; i < 23; ++i) cell::ReadRealValue(files);
  std::size_t start = files.in.pos;
  const std::int32_t hp = cell::ReadIntegerValue(files);
  if (files.pending != 0 || hp <= kMaxHp) return input;
  while (static_cast<unsigned char>(bytes[start]) <= 32) ++start;  // separators before the token
  const std::size_t length = files.in.pos - start;
  std::string token = std::to_string(kMaxHp);
  // A token worth more than kMaxHp has at least as many characters.
  if (token.size() > length) std::abort();
  token.insert(0, length - token.size(), '0');
  input.replace(start, length, token);
  return input;
}

Result Run(std::string_view input, cell::PotentialSearchMode mode, std::size_t capacity, std::size_t limit) {
  Result result;
  cell::RunState run;
  run.files.out.capacity = capacity;
  cell::RunPlace place;
  place.input = input;
  place.output = &result.resp;
  place.outputLimit = limit;
  const cell::RunOutcome outcome = cell::RunSimulation(run, place, mode);
  // The comparisons rely on the run keeping the buffer size given here.
  if (run.files.out.capacity != capacity) {
    std::fprintf(stderr, "the run replaced the output buffer size %zu\n", capacity);
    std::abort();
  }
  result.status = outcome.exitStatus;
  result.console = outcome.consoleLine;
  return result;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// "Runtime error NNN at XXXX:XXXX." CR LF with NNN the status, or nothing
// after a complete run.
bool ConsoleLineFits(const Result& r) {
  if (r.status == 0) return r.console.empty();
  char head[24];
  std::snprintf(head, sizeof head, "Runtime error %03d at ", r.status % 1000);
  const std::string_view line = r.console;
  if (line.size() != 33 || line.substr(0, 21) != head || line.substr(30) != ".\r\n" || line[25] != ':') return false;
  for (std::size_t i : {21, 22, 23, 24, 26, 27, 28, 29}) {
    if (!IsHexDigit(line[i])) return false;
  }
  return true;
}

// Printable characters in lines ending CR LF; a fault stop may end in the
// middle of a line (and a write fault between CR and LF).
bool LinesWellFormed(std::string_view resp, bool mayEndInLine) {
  for (std::size_t i = 0; i < resp.size(); ++i) {
    const auto c = static_cast<unsigned char>(resp[i]);
    if (c == '\r') {
      if (i + 1 < resp.size() && resp[i + 1] != '\n') return false;
    } else if (c == '\n') {
      if (i == 0 || resp[i - 1] != '\r') return false;
    } else if (c < 32 || c > 126) {
      return false;
    }
  }
  const bool endsLine = resp.size() >= 2 && resp.substr(resp.size() - 2) == "\r\n";
  return mayEndInLine || endsLine;
}

// No text of a non-finite number anywhere. The column header "Influx" is
// the one word with such letters, also when a failed write cut it short.
bool FreeOfNonFinite(std::string_view resp) {
  std::string lower(resp);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("nan") != std::string::npos) return false;
  for (std::size_t i = lower.find("inf"); i != std::string::npos; i = lower.find("inf", i + 1)) {
    if (!std::string_view("Influx").starts_with(resp.substr(i, 6))) return false;
  }
  return true;
}

// The closing report ends a complete run: its OSOR line, then at most the
// low-sodium line.
bool EndsWithClosingReport(std::string_view resp) {
  const std::size_t osor = resp.rfind("\r\n*            OSOR ");
  if (osor == std::string_view::npos) return false;
  const std::size_t osorEnd = resp.find("\r\n", osor + 2);
  if (osorEnd + 2 == resp.size()) return true;
  const std::string_view rest = resp.substr(osorEnd + 2);
  return rest.substr(0, 12) == "LOW SODIUM  " && rest.find("\r\n") + 2 == rest.size();
}

void CheckOwnRules(std::string_view input, const Result& r, bool limited) {
  const bool known = r.status == 0 || r.status == 106 || r.status == 200 || r.status == 205 || r.status == 207 ||
                     (limited && r.status == 101);
  if (!known) Fail("exit status is no fault code of an in-memory run", input, r);
  if (!ConsoleLineFits(r)) Fail("console line does not match the exit status", input, r);
  if (!LinesWellFormed(r.resp, r.status != 0)) Fail("resp.txt is not made of CR LF lines of text", input, r);
  if (!FreeOfNonFinite(r.resp)) Fail("resp.txt shows a NaN or an infinity", input, r);
  if (r.status == 106 && !r.resp.empty()) Fail("invalid number, yet resp.txt is not empty", input, r);
  if (r.status == 0 && !EndsWithClosingReport(r.resp)) Fail("complete run without its closing report", input, r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = WithBoundedHp(std::string_view(reinterpret_cast<const char*>(data), size));
  static const std::size_t kUnlimited = cell::RunPlace{}.outputLimit;
  using Mode = cell::PotentialSearchMode;

  const Result a = Run(input, Mode::kFast, kDefaultCapacity, kUnlimited);
  CheckOwnRules(input, a, false);

  const Result b = Run(input, Mode::kLiteral, 1, kUnlimited);
  CheckOwnRules(input, b, false);
  if (b.status != a.status || b.resp != a.resp) {
    Fail("literal search with unbuffered output differs from the usual run (lost output or a search mismatch)",
         input, b, &a);
  }

  if (a.resp.empty()) return 0;
  const unsigned choice = size >= 2 ? (static_cast<unsigned>(data[size - 2]) << 8) | data[size - 1] : 0;
  const std::size_t limit = static_cast<std::size_t>((static_cast<unsigned long long>(choice) * a.resp.size()) >> 16);
  const std::string expected = a.resp.substr(0, limit);

  const Result c = Run(input, Mode::kFast, kDefaultCapacity, limit);
  CheckOwnRules(input, c, true);
  if (c.resp != expected) Fail("after a failed write resp.txt is not the first bytes of the full file", input, c, &a);
  if (c.status != 101 && (a.status == 0 || c.status != a.status)) {
    Fail("a failed write did not stop the run with 101", input, c, &a);
  }

  const Result d = Run(input, Mode::kFast, 1, limit);
  CheckOwnRules(input, d, true);
  if (d.resp != expected) Fail("after a failed write resp.txt is not the first bytes of the full file", input, d, &a);
  // The line the failed write hit is complete in A: its line end tests for
  // the fault, and nothing before that test can fault, or A would have.
  const bool lineCompletes = a.resp.find('\n', limit) != std::string::npos;
  if (lineCompletes ? d.status != 101 : (d.status != 101 && d.status != a.status)) {
    Fail("a failed write was not turned into 101 at the end of its line", input, d, &a);
  }
  return 0;
}
