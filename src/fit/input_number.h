// Numbers as cellfit reads them from its command line and its CSV files.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace cell::fit {

// A finite decimal number with an optional sign ("+1e-3", "-2.5"), the whole
// text and nothing else; nullopt for anything else ("", "inf", "1e", "++1").
inline std::optional<double> InputNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace cell::fit
