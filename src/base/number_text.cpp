#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace cell {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Unsigned multi-precision integer in base 10^9, least significant limb first.
struct BigDecimal {
  std::vector<std::uint32_t> limbs;

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs) {
      std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(product % 1000000000u);
      carry = product / 1000000000u;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  }

  std::string ToString() const {
    std::string text = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
      std::string part = std::to_string(limbs[i]);
      text.append(9 - part.size(), '0');
      text += part;
    }
    return text;
  }
};

// |x| = mantissa * 2^shift with an odd integer mantissa below 2^53; x finite, non-zero.
struct BinaryValue {
  std::uint64_t mantissa;
  int shift;
};

BinaryValue BinaryParts(double x) {
  int binaryExponent = 0;
  auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(std::fabs(x), &binaryExponent), 53));
  int shift = binaryExponent - 53;
  while ((mantissa & 1u) == 0) {
    mantissa >>= 1;
    ++shift;
  }
  return {mantissa, shift};
}

}  // namespace

std::optional<std::int32_t> ParseIntegerToken(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i < token.size() && token[i] == '$') {
    ++i;
    if (i == token.size()) return std::nullopt;
    std::uint64_t pattern = 0;
    for (; i < token.size(); ++i) {
      int digit = HexValue(token[i]);
      if (digit < 0) return std::nullopt;
      pattern = pattern * 16 + static_cast<std::uint64_t>(digit);
      if (pattern > 0xFFFFFFFFull) return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(pattern);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (i == token.size()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!IsDigit(token[i])) return std::nullopt;
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > 2147483648ll) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > 2147483647ll) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<double> ParseRealToken(std::string_view token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  std::string digits;  // mantissa digits without the point
  int pointShift = 0;  // digits after the point
  std::size_t intStart = i;
  while (i < token.size() && IsDigit(token[i])) digits += token[i++];
  bool hasIntDigits = i > intStart;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && IsDigit(token[i])) {
      digits += token[i++];
      ++pointShift;
    }
  } else if (!hasIntDigits) {
    return std::nullopt;  // no mantissa at all
  }
  int exponent = 0;
  if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
    auto value = ParseIntegerToken(token.substr(i + 1));
    if (!value || *value < -63 || *value > 63) return std::nullopt;
    exponent = *value;
    i = token.size();
  }
  if (i != token.size()) return std::nullopt;

  std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0.0;  // also "-0" and a lone "."
  std::string normal = digits.substr(first) + "e" + std::to_string(exponent - pointShift);
  double value = 0.0;
  auto [end, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Below the smallest subnormal it reads as 0; above the largest real it
    // is not a number of the real type.
    if (exponent - pointShift < 0) return 0.0;
    return std::nullopt;
  }
  if (error != std::errc() || end != normal.data() + normal.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

DecimalDigits ExactDecimal(double x) {
  const auto [mantissa, shift] = BinaryParts(x);
  BigDecimal value;
  value.limbs = {static_cast<std::uint32_t>(mantissa % 1000000000u)};
  if (mantissa >= 1000000000u) {
    value.limbs.push_back(static_cast<std::uint32_t>((mantissa / 1000000000u) % 1000000000u));
    if (mantissa >= 1000000000000000000ull) value.limbs.push_back(static_cast<std::uint32_t>(mantissa / 1000000000000000000ull));
  }
  int decimalShift = 0;  // value = integer * 10^-decimalShift
  if (shift >= 0) {
    for (int n = shift; n > 0; n -= 29) value.MultiplyBy(1u << (n < 29 ? n : 29));
  } else {
    // m * 2^-n = m * 5^n / 10^n
    decimalShift = -shift;
    for (int n = decimalShift; n > 0; n -= 13) {
      std::uint32_t power = 1;
      for (int j = 0; j < (n < 13 ? n : 13); ++j) power *= 5;
      value.MultiplyBy(power);
    }
  }
  std::string text = value.ToString();
  int exponent = static_cast<int>(text.size()) - 1 - decimalShift;
  text.erase(text.find_last_not_of('0') + 1);
  return {text, exponent};
}

DecimalDigits LeadingDecimalDigits(double x, int count) {
  // to_chars rounds correctly to 30 significant digits. A carry of that
  // rounding reaches the first `count` digits only through a run of nines,
  // which leaves zeros behind, so a non-zero digit after the first `count`
  // proves them exact. So does an expansion of at most 30 digits: an integer
  // below 1E29, or m * 2^-q (m odd, below 2^53) with q <= 18, whose
  // expansion m * 5^q / 10^q has at most 16 + 0.7 * 18 < 30 digits.
  constexpr int kDigits = 30;
  char text[64];
  const double magnitude = std::fabs(x);
  auto [end, error] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kDigits - 1);
  if (error != std::errc()) return ExactDecimal(x);
  // text is "d.ddd...de[+-]XX"
  std::string digits;
  digits += text[0];
  digits.append(text + 2, text + 2 + (kDigits - 1));
  const char* exponentText = text + 2 + (kDigits - 1) + 1;
  int exponent = 0;
  std::from_chars(exponentText + (*exponentText == '+' ? 1 : 0), end, exponent);

  bool exact = digits.find_first_not_of('0', static_cast<std::size_t>(count)) != std::string::npos;
  if (!exact) {
    const int shift = BinaryParts(x).shift;
    exact = shift >= 0 ? magnitude < 1e29 : -shift <= 18;
  }
  if (!exact) {
    DecimalDigits full = ExactDecimal(x);
    full.digits.resize(std::min(full.digits.size(), static_cast<std::size_t>(count)));
    full.digits.erase(full.digits.find_last_not_of('0') + 1);
    return full;
  }
  digits.resize(static_cast<std::size_t>(count));
  digits.erase(digits.find_last_not_of('0') + 1);
  return {digits, exponent};
}

std::string FormatFixed(double x, int d) {
  if (d > 11) d = 11;
  if (d < 0) d = 0;
  std::string retained;  // the retained significant digits, d1 first
  int E = 0;
  if (x != 0.0) {
    // At most 11 digits are kept and the 12th decides the rounding.
    DecimalDigits exact = LeadingDecimalDigits(x, 12);
    E = exact.exponent;
    int k = E + 1 + d;
    if (k > 11) k = 11;
    if (k >= 0) {
      auto digitAt = [&](int i) { return i < static_cast<int>(exact.digits.size()) ? exact.digits[static_cast<std::size_t>(i)] : '0'; };
      for (int i = 0; i < k; ++i) retained += digitAt(i);
      if (digitAt(k) >= '5') {
        int i = k - 1;
        while (i >= 0 && retained[static_cast<std::size_t>(i)] == '9') retained[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
          ++retained[static_cast<std::size_t>(i)];
        } else {
          retained = "1";  // carry out of the first digit (or k = 0)
          ++E;
        }
      }
    }
  }
  // Digit at position p of the significant sequence (0 is d1); zero beyond.
  auto digit = [&](int p) { return p >= 0 && p < static_cast<int>(retained.size()) ? retained[static_cast<std::size_t>(p)] : '0'; };
  std::string text;
  if (x < 0.0) text += '-';
  if (retained.empty() || E < 0) {
    text += '0';
  } else {
    for (int p = 0; p <= E; ++p) text += digit(p);
  }
  if (d > 0) {
    text += '.';
    for (int j = 1; j <= d; ++j) text += retained.empty() ? '0' : digit(E + j);
  }
  return text;
}

}  // namespace cell
