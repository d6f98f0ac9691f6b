/*
 * Composes the numbers, wrapped notes and axis labels that pages print. Number texts start at four
 * digits and grow only where two different values would look alike; most labels pass through
 * AxisLabel, which picks between a given unit and a default. The functions keep no state between
 * calls.
 */
#include "plot/plot_text.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "base/shortest_text.h"

namespace cell::plot {

namespace {

// The shortest text that reads back as `v` (ShortestText), in fixed
// notation where that is short (0.0001 rather than 1e-04).
std::string ShortExact(double v) {
  const std::string text = ShortestText(v);
  if (text.find('e') == std::string::npos) return text;
  // The buffer holds even the longest fixed form, over 300 characters for tiny values. Up to 8
  // characters are accepted: 0.000001 is written out, while 1e-07 would need 9 and keeps its
  // exponent.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return ec == std::errc() && end - buffer <= 8 ? std::string(buffer, end) : text;
}

std::string WithDigits(double v, int digits) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

// UTF-8 continuation bytes have the top bits 10, so "·", two bytes long, counts as one character.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

}  // namespace

std::vector<std::string> DistinctShortTexts(const std::vector<double>& values) {
  std::vector<std::string> texts(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string text = WithDigits(values[i], 4);
    // On entry `text` has digits - 1 digits, and the others are compared at that same length.
    // 12.341 and 12.342 are both 12.34 at four digits, so each gets a fifth. Equal values are no
    // clash and share one text.
    for (int digits = 5; digits <= 17; ++digits) {
      bool clash = false;
      for (std::size_t j = 0; j < values.size() && !clash; ++j) {
        clash = values[j] != values[i] && WithDigits(values[j], digits - 1) == text;
      }
      if (!clash) break;
      text = WithDigits(values[i], digits);
    }
    // %g writes what reads back exactly at 17 digits at the latest; the
    // shortest exact text is nicer where it is hardly longer (0.0001, not
    // 1e-04).
    const std::string exact = ShortExact(values[i]);
    // 123456 replaces 1.235e+05, but 1e-05 stays, because 0.00001 is two characters longer.
    texts[i] = exact.size() <= text.size() + 1 ? exact : text;
  }
  return texts;
}

std::vector<std::string> WrapWords(std::string_view text, std::size_t width) {
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) break;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    std::string& line = lines.back();
    // The 1 is the joining space. `line` must not be used after emplace_back, which may move the
    // strings.
    if (!line.empty() && Characters(line) + 1 + Characters(word) > width) {
      lines.emplace_back(word);
    } else {
      if (!line.empty()) line += ' ';
      line += word;
    }
    at = end;
  }
  return lines;
}

std::string AxisLabel(const std::string& name, const std::string& unit, const std::string& whenNone) {
  if (!unit.empty()) return name + " (" + unit + ")";
  return whenNone.empty() ? name : name + " (" + whenNone + ")";
}

std::string TimeLabel(const PageText& text) { return AxisLabel("t", text.timeUnit, "model time"); }

std::string ConcentrationLabel(const std::string& name, const PageText& text) {
  return AxisLabel(name, text.concUnit, std::string(kConcentrationUnit));
}

// Without a time unit this says "unit of t", since "per model time" would not read as a unit.
std::string FluxLabel(const PageText& text) {
  const std::string conc = text.concUnit.empty() ? std::string(kConcentrationUnit) : text.concUnit;
  return "flux (" + conc + " per " + (text.timeUnit.empty() ? std::string("unit of t") : text.timeUnit) + ")";
}

std::string StateAxisLabel(std::size_t quantity, const PageText& text) {
  // at() throws std::out_of_range for an index past the table.
  const StateText& q = kStateTexts.at(quantity);
  if (q.concentration) return ConcentrationLabel(std::string(q.symbol), text);
  return AxisLabel(std::string(q.symbol), std::string(q.unit), "");
}

}  // namespace cell::plot
