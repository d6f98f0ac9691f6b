// Parameters: checking names and values, reading and writing parameter
// files with the simulator's own reader.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/number_text.h"
#include "base/printable.h"
#include "base/shortest_text.h"
#include "run/fault_explanation.h"
#include "run/parameter_layout.h"
#include "run/set_up.h"
#include "run/simulate.h"
#include "run/text_io.h"

namespace cell {

namespace {

// The longest token, sign included, that RealToken returns.
constexpr std::size_t kTokenMax = 64;
// The largest exponent written after the "e"; RealToken moves digits across the decimal point for
// values beyond it.
constexpr int kExponentLimit = 63;

// The number of single-character edits between a and b, ignoring case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row stands in for the whole table: after pass i, row[j] is the distance between the first
  // i characters of a and the first j of b. It starts as the cost of inserting j characters.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous pass's value at j - 1, which row no longer holds once that place is
    // overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The casts are needed because tolower is undefined for negative char values.
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of dropping a character of a, inserting one of b, or replacing one, which is
      // free when they match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::size_t CheckedIndex(std::string_view name) {
  if (const std::optional<std::size_t> index = ParameterIndex(name)) return *index;
  std::string_view nearest = kParameters[0].name;
  std::size_t best = EditDistance(name, nearest);
  for (const ParameterInfo& p : kParameters) {
    const std::size_t d = EditDistance(name, p.name);
    // Strictly smaller, so the earlier parameter wins a tie.
    if (d < best) {
      best = d;
      nearest = p.name;
    }
  }
  std::string message = "unknown parameter '" + Printable(std::string(name.substr(0, 60))) + "'";
  // A suggestion is made only within half the name's length, but at least 1: five letters may be 2
  // edits off, a single letter 1.
  if (!name.empty() && best <= std::max<std::size_t>(1, name.size() / 2)) {
    message += " (did you mean " + std::string(nearest) + "?)";
  }
  throw ParameterError(message);
}

void CheckValue(std::size_t index, double value) {
  const std::string_view name = kParameters[index].name;
  // Tested first, so that infinity and NaN get this message for hp as well.
  if (!std::isfinite(value)) {
    throw ParameterError(std::string(name) + " = " + ShortestText(value) + ": not a finite number");
  }
  // Both ends of the range are allowed; 20 passes and 20.5 does not.
  if (kParameters[index].isInteger() && (value != std::trunc(value) || value < -32768.0 || value > 32767.0)) {
    throw ParameterError(std::string(name) + " = " + ShortestText(value) +
                         ": hp counts Euler steps, an integer from -32768 to 32767");
  }
}

double Parameters::Get(std::string_view name) const { return values[CheckedIndex(name)]; }

void Parameters::Set(std::string_view name, double value) {
  const std::size_t index = CheckedIndex(name);
  // Both checks throw before the store, so a refused Set leaves the parameters unchanged.
  CheckValue(index, value);
  values[index] = value;
}

Parameters Parameters::Example() {
  return {"Example cell: Na 38, K 158, Li 0.5, Cl 48 in a 140 Na / 5.8 K / 116 Cl / 1 Li medium",
          {140, 5.8, 116, 1.0, 48.2, 1, 38, 158, 0.5, 48, 0.05, 0.039, 1.5, 0.00382, 0.0284, 0.003, 0.0227, 0.00001,
           0.00001, 0.00001, 2e-8, 1e-8, 0.0001, 20}};
}

std::optional<std::string> RealToken(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Minus zero equals 0.0 as well, so it is also written "0"; this return comes before the
  // read-back comparison below.
  if (x == 0.0) return "0";
  const DecimalDigits d = ShortestDigits(x);
  std::string token;
  if (d.exponent > kExponentLimit) {
    // d1...dk.d(k+1)... times 10^63, with k = exponent - 62 digits in front.
    const auto front = static_cast<std::size_t>(d.exponent - kExponentLimit + 1);
    // For 1.5e65 the digits are "15" and the exponent 65, so front is 3: one zero is added and the
    // token is 150e63.
    if (d.digits.size() <= front) {
      token = d.digits + std::string(front - d.digits.size(), '0');
    } else {
      token = d.digits.substr(0, front) + "." + d.digits.substr(front);
    }
    token += "e63";
  } else if (d.exponent < -kExponentLimit) {
    // .0...0d1d2... times 10^-63, with -64 - exponent zeros after the point.
    const auto zeros = static_cast<std::size_t>(-kExponentLimit - 1 - d.exponent);
    // For 1.5e-66 there are 2 zeros and the token is .0015e-63. Too many zeros are refused before
    // the string is built.
    if (zeros > kTokenMax) return std::nullopt;
    token = "." + std::string(zeros, '0') + d.digits + "e-63";
  } else {
    // The magnitude only, since the sign is put in front below for all three forms.
    token = ShortestText(std::fabs(x));
  }
  if (x < 0.0) token.insert(0, "-");
  if (token.size() > kTokenMax) return std::nullopt;
  // The reader's own reading decides.
  const std::optional<double> back = ParseRealToken(token);
  // Compared bit by bit: a token that reads back as a neighbouring double is refused, not passed
  // off as x.
  if (!back || std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(x)) return std::nullopt;
  return token;
}

std::string ParameterFileText(const Parameters& p) {
  std::string text = p.title + "\r\n";
  std::size_t lineEnd = 0;
  for (std::size_t i = 0; i < kHpIndex; ++i) {
    const std::optional<std::string> token = RealToken(p.values[i]);
    if (!token) {
      throw ParameterError(std::string(kParameters[i].name) + " = " + ShortestText(p.values[i]) +
                           ": no parameter file can hold this value (exponents run from -63 to 63)");
    }
    text += *token;
    if (lineEnd < std::size(kExampleLineEnds) && i == kExampleLineEnds[lineEnd]) {
      text += "\r\n";
      ++lineEnd;
    } else {
      text += ' ';
    }
  }
  const double hp = p.values[kHpIndex];
  // Checked before the cast below, because converting NaN or a value outside int's range is
  // undefined.
  CheckValue(kHpIndex, hp);
  text += std::to_string(static_cast<int>(hp)) + "\r\n";
  text += "end of parameters\r\n";
  return text;
}

namespace {

// The refusal of a file that is no parameter file by its size or kind.
ParameterReading TooLarge(const std::string& name, const std::string& what, std::size_t maxBytes) {
  // `what` follows the name directly, so it must begin with its own space. The code is the one for
  // a bad number, as no file operation failed.
  ParameterReading reading;
  reading.faultCode = kInvalidNumber;
  reading.explanation = Printable(name) + what + ": a parameter file is a few hundred bytes (at most " +
                        std::to_string(maxBytes) + " are read)";
  return reading;
}

// Reads a parameter file from `path`, or from `bytes` when `path` is null.
// With `whole`, the file is read into memory first, at most maxBytes of
// it, and `whole` receives its bytes.
ParameterReading Read(const std::string* path, std::string_view shownName, std::string_view bytes,
                      std::string* whole = nullptr, std::size_t maxBytes = 0) {
  RunState run;
  RunPlace place;
  if (path != nullptr) {
    const std::size_t slash = path->rfind('/');
    // "runs/a/x.txt" gives "runs/a", "/x.txt" gives "/" and a bare "x.txt" gives ".". The file is
    // opened by its full path; this directory serves the explanation.
    place.directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    place.inputName = shownName.empty() ? *path : std::string(shownName);
  } else {
    place.input = bytes;
  }
  ParameterReading reading;
  try {
    if (path != nullptr) {
      OpenInputFile(run.files, *path);
    } else {
      OpenInputMemory(run.files, bytes);
    }
    // Checked after each file step, so that a failed open is reported as one and not as a later
    // read.
    TestFileFault(run.files);
    if (whole != nullptr) {
      ReadWholeInput(run.files, maxBytes);
      TestFileFault(run.files);
      if (run.files.in.data.size() > maxBytes) {
        // This way out does not pass through the catch block, so the input has to be closed here.
        CloseInput(run.files);
        return TooLarge(place.inputName, " is more than " + std::to_string(maxBytes) + " bytes long", maxBytes);
      }
      *whole = run.files.in.data;
    }
    ReadParameterFile(run.model, run.files);
    CloseInput(run.files);
    TestFileFault(run.files);
  } catch (const Fault& fault) {
    CloseAfterFault(run.files);
    reading.faultCode = fault.code;
    reading.explanation = ExplainFault(fault, run, place);
    return reading;
  }
  // Reached only when reading and closing both succeeded; a failed reading carries a code and an
  // explanation instead.
  reading.parameters = Parameters{run.model.titleLine, ParameterValues(run.model)};
  return reading;
}

}  // namespace

ParameterReading ReadParameters(std::string_view bytes) { return Read(nullptr, {}, bytes); }

ParameterReading ReadParameterFile(const std::string& path, std::size_t maxBytes, std::string_view shownName,
                                   std::string* bytes) {
  const std::string name = shownName.empty() ? path : std::string(shownName);
  // The largest size_t means no limit, and the file's kind and size are then not looked at.
  if (maxBytes != std::numeric_limits<std::size_t>::max()) {
    // A device, a pipe or a huge file is no parameter file: refuse it before
    // reading, so that the reading is bounded.
    struct stat info {};
    // A path that cannot be examined, or a directory, is let through so that Read reports it with
    // the explanation of a file fault.
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
        (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > maxBytes)) {
      return TooLarge(name, S_ISREG(info.st_mode) ? " is " + std::to_string(info.st_size) + " bytes long" : " is not a regular file",
                      maxBytes);
    }
  }
  // Without `bytes` the file is parsed as it is read, and maxBytes acts only through the check
  // above.
  return Read(&path, shownName, {}, bytes, maxBytes);
}

}  // namespace cell
