/*
 * Words a fault by sorting its code into three groups: a misread number, an arithmetic fault, and
 * everything else, which is taken as a file fault. The first and last are explained from what the
 * reader and writer left in run.files, the arithmetic ones from the source path in the fault
 * together with the phase and model state. The run must therefore still be as the fault left it.
 * Optional fragments such as those of Hint, MissingEarlier and Cause bring their own leading space
 * or punctuation, so an empty one can be appended without a test.
 */
#include "run/fault_explanation.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/number_text.h"
#include "base/printable.h"
#include "run/parameter_layout.h"

namespace cell {

namespace {

// Pairs the tail of a source path with the words for what that file computes. An empty quantity
// makes ExplainFault leave out the "in ..." part.
struct SourceQuantity {
  std::string_view file;
  std::string_view quantity;
};

// What each file that detects arithmetic faults computes. The test of this
// table checks that it covers every file of FaultSourceFiles.
constexpr SourceQuantity kSourceQuantities[] = {
    {"src/run/set_up.cpp", "the initial state (the concentrations times kv, AV and the volume V/A = A / AV)"},
    {"src/run/text_io.h", ""},
    {"src/run/table_writer.cpp", "a column of the record (the potential differences mun, muk, mul, mucl)"},
    {"src/run/report_writer.cpp", "the flux tables of the closing report"},
    {"src/run/simulation.cpp", "the state after the Euler step (the concentrations, AV, V/A and t)"},
    {"src/model/real.h", ""},
    {"src/model/pathways.h", "a transport flux (a pathway term)"},
    {"src/model/rates.cpp", "the rates of change (the net inflows, V/A, z and prna to prcl)"},
    {"src/model/current_balance.cpp", "the zero-current condition (the membrane current at a trial potential)"},
    {"src/solver/scan_bracket.cpp", "the search for the membrane potential"},
    {"src/solver/root_finder.h", "the search for the membrane potential"},
    {"src/solver/potential_solver.cpp", "the search for the membrane potential"},
    {"src/solver/fast_potential_search.cpp", "the search for the membrane potential"},
    {"src/model/current_balance.h", "the zero-current condition (the membrane current at a trial potential)"},
    {"src/model/rates.h", "the rates of change (the net inflows, V/A, z and prna to prcl)"},
    {"src/model/euler_update.h", "the state after the Euler step (the concentrations, AV, V/A and t)"},
    {"src/run/simulate.cpp", "the state after a change of the medium (the concentrations at the new volume)"},
};

// The match must begin at a directory boundary: "/b/src/model/rates.h" ends with
// "src/model/rates.h", but "/b/xsrc/model/rates.h" does not. The length test has to come first,
// because the unsigned subtraction would wrap for a shorter path.
bool EndsWithPath(std::string_view path, std::string_view file) {
  return path.size() >= file.size() && path.substr(path.size() - file.size()) == file &&
         (path.size() == file.size() || path[path.size() - file.size() - 1] == '/');
}

std::string Directory(const RunPlace& place) {
  std::error_code error;
  // The error_code form does not throw for a failed lookup; the directory is then shown as it was
  // given. The normalising below works on the text alone, so a directory that does not exist can
  // be shown too.
  std::filesystem::path shown = std::filesystem::absolute(place.directory, error);
  if (error) shown = place.directory;
  shown = shown.lexically_normal();
  // "/runs/a/" has an empty file name and becomes "/runs/a"; "/" is its own parent and stays.
  if (shown.filename().empty() && shown.has_parent_path()) shown = shown.parent_path();  // no trailing '/'
  return Printable(shown.string());
}

// Error number 0 gives empty text, which tells FileFault to supply a reason of its own.
std::string SystemMessage(int error) { return error != 0 ? std::strerror(error) : ""; }

bool IsNumberOfKind(const std::string& token, bool integer) {
  return integer ? ParseIntegerToken(token).has_value() : ParseRealToken(token).has_value();
}

// `token` with every `from` replaced by `to`.
std::string Replaced(std::string token, char from, char to) {
  for (char& c : token) {
    if (c == from) c = to;
  }
  return token;
}

// Why `token` is not a number of its kind, beyond "is not a number": the
// usual slips of typing one.
std::string Hint(const std::string& token, bool integer) {
  // Commas are tried first. "0,039" becomes "0.039", which is a number, so that spelling is
  // offered; "1,000,5" becomes "1.000.5", which is not, and gets the general remark. An integer
  // value gets the general remark too, since a decimal point would not help it.
  const std::string pointed = Replaced(token, ',', '.');
  if (pointed != token) {
    return IsNumberOfKind(pointed, false) && !integer ? " (a decimal comma? write " + Printable(pointed) + ")"
                                                      : " (a comma does not belong in a number)";
  }
  const std::string zeroed = Replaced(Replaced(token, 'O', '0'), 'o', '0');
  // Suggested only if the token held such a letter and the corrected token is a number of the
  // wanted kind: "1O" passes as "10".
  if (zeroed != token && IsNumberOfKind(zeroed, integer)) return " (a letter O for a zero?)";
  if (integer) return "";
  const std::size_t e = token.find_first_of("eE");
  // The part before the letter must be a number by itself, so that only the exponent can be to
  // blame: "1.5e70" splits into 1.5 and 70, and 70 is above 63.
  if (e != std::string::npos && e > 0 && ParseRealToken(token.substr(0, e))) {
    const auto exponent = ParseIntegerToken(token.substr(e + 1));
    if (exponent && (*exponent > 63 || *exponent < -63)) return " (exponents run from -63 to 63)";
    if (!exponent) return " (the exponent needs digits)";
  }
  // The first and last point differ only when there are at least two; without a point both
  // searches return npos and agree.
  if (token.find('.') != token.rfind('.')) return " (two decimal points)";
  return "";
}

std::string InputName(const RunPlace& place) {
  return place.inputName.empty() ? "datap.txt" : Printable(place.inputName);
}

// Where the failing token (read number files.numberReads) stands on a later
// line than the example's layout puts its value, a value may be missing
// from an earlier line: how many values each line from the first data line
// to the token's held, against the example's counts. Empty otherwise.
std::string MissingEarlier(const TextFiles& files) {
  // valueLines is indexed by parameter number in the loop below, so its size is tied to the
  // parameter count.
  static_assert(std::tuple_size_v<decltype(files.valueLines)> == kParameterCount);
  // The failing value's index from 0. The caller has checked that numberReads is from 1 to
  // kParameterCount; a 0 here would wrap.
  const auto failed = static_cast<std::size_t>(files.numberReads - 1);
  constexpr std::size_t kFirstLine = 2;
  if (files.tokenLine <= ExampleLineOf(failed) || files.tokenLine < kFirstLine) return "";
  std::string held;
  std::string example;
  for (std::size_t line = kFirstLine; line <= files.tokenLine; ++line) {
    std::size_t count = 0;
    // Counts only values before the failing one, so the token's own line is counted up to the
    // token, while the example's count covers the whole line.
    for (std::size_t i = 0; i < failed; ++i) count += files.valueLines[i] == line ? 1 : 0;
    std::size_t expected = 0;
    for (std::size_t i = 0; i < kParameterCount; ++i) expected += ExampleLineOf(i) == line ? 1 : 0;
    held += (line == kFirstLine ? "" : ", ") + std::to_string(count);
    example += (line == kFirstLine ? "" : ", ") + std::to_string(expected);
  }
  return "; a value may be missing earlier: lines " + std::to_string(kFirstLine) + " to " +
         std::to_string(files.tokenLine) + " held " + held + " values before it, where the example's lines hold " +
         example;
}

std::string InvalidNumber(const RunState& run, const RunPlace& place) {
  const TextFiles& files = run.files;
  const int index = files.numberReads;  // the read that failed, from 1
  // Outside this range there is no parameter to name, and kParameters must not be indexed.
  if (index < 1 || index > static_cast<int>(kParameterCount)) return InputName(place) + ": invalid numeric format";
  const ParameterInfo& parameter = kParameters[static_cast<std::size_t>(index - 1)];
  const std::string where = InputName(place) + " line " + std::to_string(files.tokenLine) + ": value " + std::to_string(index) +
                            " (" + std::string(parameter.name) + ")";
  // An empty token means that the data ended before this value; index - 1 values were read, hence
  // the singular for index 2.
  if (files.token.empty()) {
    return where + " is missing: the data end after " + std::to_string(index - 1) +
           (index == 2 ? " value" : " values") + " (24 are needed)";
  }
  const std::string quoted = "\"" + Printable(files.token) + "\"";
  if (parameter.isInteger()) {
    // The order of these tests picks the message. A token that parses as an integer although its
    // read failed is blamed on the range, one that parses as a real on its form, and only a token
    // that is neither gets the hints.
    if (ParseIntegerToken(files.token)) return where + ": " + quoted + " is outside -32768..32767";
    if (ParseRealToken(files.token)) return where + ": " + quoted + " is not an integer (hp counts steps: 5, not 5.0)";
    return where + ": " + quoted + " is not an integer" + Hint(files.token, true) + MissingEarlier(files);
  }
  return where + ": " + quoted + " is not a number" + Hint(files.token, false) + MissingEarlier(files);
}

std::string FileFault(const Fault& fault, const RunState& run, const RunPlace& place) {
  const TextFiles& files = run.files;
  // The three input operations look at place.input and all others at place.output, since either
  // side can be in memory independently of the other.
  const bool inMemory = files.failed == FileOperation::kOpenInput || files.failed == FileOperation::kRead ||
                                files.failed == FileOperation::kCloseInput
                            ? place.input.has_value()
                            : place.output != nullptr;
  std::string what;
  switch (files.failed) {
    case FileOperation::kOpenInput: what = "cannot open " + InputName(place); break;
    case FileOperation::kRead: what = "cannot read " + InputName(place); break;
    case FileOperation::kCloseInput: what = "cannot close " + InputName(place); break;
    case FileOperation::kCreateOutput: what = "cannot create resp.txt"; break;
    case FileOperation::kWrite: what = "cannot write resp.txt"; break;
    case FileOperation::kCloseOutput: what = "cannot close resp.txt"; break;
    // With no failed operation recorded there is no file to name, so the words for the code are
    // the whole explanation.
    case FileOperation::kNone: return FaultReason(fault.code);
  }
  std::string why = SystemMessage(files.systemError);
  if (why.empty()) {
    // A failed write without a system error is explained as a short write; the other operations
    // fall back on the words for the code.
    why = files.failed == FileOperation::kWrite ? "the disk took fewer bytes than were written (is it full?)"
                                                : FaultReason(fault.code);
  }
  // A file the caller named is shown by that name alone. The default datap.txt and the output file
  // get the directory added, unless they are in memory.
  const bool named = !place.inputName.empty() && files.failed != FileOperation::kCreateOutput &&
                     files.failed != FileOperation::kWrite && files.failed != FileOperation::kCloseOutput;
  std::string line = what + (inMemory ? " (in memory)" : named ? "" : " in " + Directory(place)) + ": " + why;
  if (files.failed == FileOperation::kOpenInput && place.inputName.empty()) line += "; resp.txt is left as it was";
  return line;
}

std::string When(const Fault& fault, const RunState& run) {
  const ModelState& s = run.model;
  // The phase does not tell computing a record from writing it, so the source file that detected
  // the fault decides.
  const bool writingRecord = EndsWithPath(fault.where.file, "src/run/table_writer.cpp");
  switch (run.phase) {
    case RunPhase::kSetUp: return "at set-up";
    case RunPhase::kInitialState: return writingRecord ? "while writing record 0" : "for the initial state (record 0)";
    case RunPhase::kSteps: {
      if (writingRecord) return "while writing record " + std::to_string(s.rec);
      // "%.10g" needs at most 17 characters, as in -1.234567891e-308, plus the terminating null.
      char t[32];
      std::snprintf(t, sizeof t, "%.10g", s.t.v);
      return "in step " + std::to_string(s.step) + " of record " + std::to_string(s.rec) + " (t = " + t + ")";
    }
    case RunPhase::kReport: return "in the closing report";
  }
  return "";
}

// What made the quantity fault, where the state shows it.
std::string Cause(const Fault& fault, const RunState& run) {
  const ModelState& s = run.model;
  // Only a division by zero is traced further. A divisor is blamed when it is exactly 0 in the
  // state and the fault came from a file listed for it; gamma is tried before AV.
  if (fault.code != kDivisionByZero) return "";
  if (s.gamma == 0.0 && (EndsWithPath(fault.where.file, "src/model/current_balance.cpp") ||
                         EndsWithPath(fault.where.file, "src/model/current_balance.h") ||
                         EndsWithPath(fault.where.file, "src/model/pathways.h"))) {
    return ": gamma is 0, and the pump terms divide by it";
  }
  if (s.AV == 0.0 && (EndsWithPath(fault.where.file, "src/run/set_up.cpp") ||
                      EndsWithPath(fault.where.file, "src/run/simulation.cpp") ||
                      EndsWithPath(fault.where.file, "src/model/rates.cpp") ||
                      EndsWithPath(fault.where.file, "src/model/rates.h") ||
                      EndsWithPath(fault.where.file, "src/model/euler_update.h") ||
                      EndsWithPath(fault.where.file, "src/run/simulate.cpp"))) {
    return ": AV, the external osmolarity less the internal concentrations, is 0";
  }
  return "";
}

}  // namespace

// A path outside the table gives the same empty answer as an entry without a quantity. The view
// points at a string literal, so it stays valid.
std::string_view FaultQuantity(std::string_view sourceFile) {
  for (const SourceQuantity& entry : kSourceQuantities) {
    if (EndsWithPath(sourceFile, entry.file)) return entry.quantity;
  }
  return "";
}

std::string ExplainFault(const Fault& fault, const RunState& run, const RunPlace& place) {
  if (fault.code == kInvalidNumber) return InvalidNumber(run, place);
  // Everything but the four codes tested here goes to FileFault, including operating-system error
  // numbers that have no name in FaultCode.
  if (fault.code != kDivisionByZero && fault.code != kOverflow && fault.code != kInvalidOperation) {
    return FileFault(fault, run, place);
  }
  std::string line = FaultReason(fault.code);
  // This wording takes every invalid operation for a logarithm, so raising the code for another
  // operation means changing it.
  if (fault.code == kInvalidOperation) line += " (the logarithm of a number that is not positive)";
  const std::string_view quantity = FaultQuantity(fault.where.file);
  if (!quantity.empty()) line += " in " + std::string(quantity);
  return line + ", " + When(fault, run) + Cause(fault, run);
}

}  // namespace cell
