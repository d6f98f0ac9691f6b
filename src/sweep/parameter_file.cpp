/*
 * Writes parameter sets as parameter-file text and reads them back with the simulator's own
 * reader. Values ahead of hp go through RealToken, and one without a token stops the writing with
 * an exception. Both public readers share one helper, which turns a Fault into its code and an
 * empty result.
 */
#include "sweep/parameter_file.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "base/number_text.h"
#include "base/shortest_text.h"
#include "run/set_up.h"
#include "run/text_io.h"

namespace cell::sweep {

namespace {

constexpr std::size_t kTokenMax = 64;
constexpr int kExponentLimit = 63;

}  // namespace

std::optional<std::string> RealToken(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  // Zero returns before the bit comparison below, which "0" would fail for -0.0.
  if (x == 0.0) return "0";
  const DecimalDigits d = ShortestDigits(x);
  std::string token;
  if (d.exponent > kExponentLimit) {
    // d1...dk.d(k+1)... times 10^63, with k = exponent - 62 digits in front.
    const auto front = static_cast<std::size_t>(d.exponent - kExponentLimit + 1);
    // 1.5e65 has digits 15 and front 3, giving 150e63; 1.234e64 has front 2, giving 12.34e63.
    if (d.digits.size() <= front) {
      token = d.digits + std::string(front - d.digits.size(), '0');
    } else {
      token = d.digits.substr(0, front) + "." + d.digits.substr(front);
    }
    token += "e63";
  } else if (d.exponent < -kExponentLimit) {
    // .0...0d1d2... times 10^-63, with -64 - exponent zeros after the point.
    const auto zeros = static_cast<std::size_t>(-kExponentLimit - 1 - d.exponent);
    // So many zeros cannot fit, so the string is not built.
    if (zeros > kTokenMax) return std::nullopt;
    token = "." + std::string(zeros, '0') + d.digits + "e-63";
  } else {
    token = ShortestText(std::fabs(x));
  }
  if (x < 0.0) token.insert(0, "-");
  if (token.size() > kTokenMax) return std::nullopt;
  // The simulator's own reading decides.
  const std::optional<double> back = ParseRealToken(token);
  // Bits are compared, so a token that reads back even one unit off is refused.
  if (!back || std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(x)) return std::nullopt;
  return token;
}

std::string ParameterFileText(const ParameterSet& p) {
  // Line breaks after these positions, as in the shipped example.
  constexpr std::size_t kLineEnds[] = {4, 5, 9, 12, 16, 22};
  std::string text = p.title + "\r\n";
  std::size_t lineEnd = 0;
  for (std::size_t i = 0; i < kHpIndex; ++i) {
    const std::optional<std::string> token = RealToken(p.values[i]);
    if (!token) throw std::logic_error("parameter " + std::string(kParameters[i].name) + " has no 64-character token");
    text += *token;
    // lineEnd advances only on a match, so kLineEnds must ascend: values 0 to 4 share a line, 5
    // stands alone, 6 to 9 share the next.
    if (lineEnd < std::size(kLineEnds) && i == kLineEnds[lineEnd]) {
      text += "\r\n";
      ++lineEnd;
    } else {
      text += ' ';
    }
  }
  const double hp = p.values[kHpIndex];
  // Checked before the cast, which is undefined out of range; NaN fails the first comparison,
  // infinities the range.
  if (hp != std::trunc(hp) || hp < -32768.0 || hp > 32767.0) throw std::logic_error("hp is not a 16-bit integer");
  text += std::to_string(static_cast<int>(hp)) + "\r\n";
  text += "end of parameters\r\n";
  return text;
}

namespace {

// A null path selects `bytes`, even when empty. faultCode is set only on a Fault, so callers must
// test the result first.
std::optional<ParameterSet> ReadParameters(const std::string* path, std::string_view bytes, int& faultCode) {
  TextFiles files;
  ModelState s;
  try {
    if (path != nullptr) {
      OpenInputFile(files, *path);
    } else {
      OpenInputMemory(files, bytes);
    }
    TestFileFault(files);
    ReadParameterFile(s, files);
    CloseInput(files);
    TestFileFault(files);
  } catch (const Fault& fault) {
    CloseAfterFault(files);
    faultCode = fault.code;
    return std::nullopt;
  }
  return ParametersOf(s);
}

}  // namespace

std::optional<ParameterSet> ReadParameterFileAt(const std::string& path, int& faultCode) {
  return ReadParameters(&path, {}, faultCode);
}

std::optional<ParameterSet> ReadParameterBytes(std::string_view bytes, int& faultCode) {
  return ReadParameters(nullptr, bytes, faultCode);
}

}  // namespace cell::sweep
