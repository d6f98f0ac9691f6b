#include "base/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace cell {

namespace {

// Unsigned 128-bit integers (a GCC and Clang extension).
__extension__ typedef unsigned __int128 Uint128;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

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
  // The mantissa's digits without the point and without leading zeros, then
  // "e" and the power of ten that makes them the value: what from_chars reads.
  std::string normal;
  auto take = [&](char digit) {
    if (digit != '0' || !normal.empty()) normal += digit;
  };
  int pointShift = 0;  // digits after the point
  std::size_t intStart = i;
  while (i < token.size() && IsDigit(token[i])) take(token[i++]);
  bool hasIntDigits = i > intStart;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && IsDigit(token[i])) {
      take(token[i++]);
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

  if (normal.empty()) return 0.0;  // only zeros: also "-0" and a lone "."
  char power[16];
  const auto [powerEnd, powerError] = std::to_chars(power, power + sizeof power, exponent - pointShift);
  (void)powerError;  // an int fits
  normal += 'e';
  normal.append(power, powerEnd);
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
  // A double m * 2^-q (m odd, below 2^53) has the expansion m * 5^q / 10^q,
  // at most 16 + 751 = 767 significant digits (q <= 1074), and one of 2^q * m
  // fewer; to_chars correctly rounded to 767 digits writes it exactly, with
  // trailing zeros.
  constexpr int kAllDigits = 767;
  char text[kAllDigits + 16];
  auto [end, error] =
      std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, kAllDigits - 1);
  (void)error;  // the buffer holds every expansion
  // text is "d.ddd...de[+-]XX[X]"
  const char* const exponentMark = std::find(text, end, 'e');
  std::string digits;
  digits.reserve(kAllDigits);
  digits += text[0];
  digits.append(static_cast<const char*>(text + 2), exponentMark);
  digits.erase(digits.find_last_not_of('0') + 1);
  int exponent = 0;
  const char* exponentText = exponentMark + 1;
  std::from_chars(exponentText + (*exponentText == '+' ? 1 : 0), end, exponent);
  return {digits, exponent};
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

std::size_t FormatFixedByIntegerTo(double x, int d, char* end) {
  d = std::clamp(d, 0, 11);
  const double magnitude = std::fabs(x);
  // 1E11 and above keep at most 11 digits, whatever d is.
  if (!(magnitude < 1e11)) return 0;
  // magnitude = m * 2^-q exactly, q >= 16 as magnitude < 2^37.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int q = biased == 0 ? 1074 : 1075 - biased;
  // magnitude * 10^d = m * 10^d / 2^q; m * 10^d < 2^53 * 2^37 fits in 128 bits.
  static constexpr std::uint64_t kPowersOfTen[12] = {1,         10,         100,         1000,
                                                     10000,     100000,     1000000,     10000000,
                                                     100000000, 1000000000, 10000000000, 100000000000};
  const Uint128 scaled = static_cast<Uint128>(m) * kPowersOfTen[d];
  std::uint64_t rounded = 0;  // magnitude * 10^d rounded, halves up
  if (q < 128) {
    // floor(scaled / 2^q + 1/2), the sum below 2^90 + 2^126.
    rounded = static_cast<std::uint64_t>((scaled + (static_cast<Uint128>(1) << (q - 1))) >> q);
    // From 1E11 on the 11-digit rule cuts the digits: the whole part, which
    // is rounded or one less, must be below 1E11.
    if (rounded >= 100000000000ull && (rounded > 100000000000ull || (scaled >> q) >= 100000000000ull)) return 0;
  }  // else scaled < 2^90 is below half of 2^q: rounded is 0

  // From the last digit back: the d decimals, the point, the integer part
  // (at least one digit), the sign; two digits at a time where it can.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  auto putPair = [&] {
    const auto pair = static_cast<std::size_t>(rounded % 100);
    rounded /= 100;
    p -= 2;
    std::memcpy(p, kPairs + 2 * pair, 2);
  };
  auto putDigit = [&] {
    *--p = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  };
  int decimals = d;
  for (; decimals >= 2; decimals -= 2) putPair();
  if (decimals == 1) putDigit();
  if (d > 0) *--p = '.';
  while (rounded >= 100) putPair();
  if (rounded >= 10) {
    putPair();
  } else {
    putDigit();
  }
  if (x < 0.0) *--p = '-';
  return static_cast<std::size_t>(end - p);
}

std::optional<std::string> FormatFixedByInteger(double x, int d) {
  char text[kFixedByIntegerMax];
  const std::size_t length = FormatFixedByIntegerTo(x, d, text + sizeof text);
  if (length == 0) return std::nullopt;
  return std::string(text + sizeof text - length, length);
}

std::string FormatFixed(double x, int d) {
  if (std::optional<std::string> text = FormatFixedByInteger(x, d)) return *std::move(text);
  return FormatFixedByDigits(x, d);
}

std::string FormatFixedByDigits(double x, int d) {
  d = std::clamp(d, 0, 11);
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
