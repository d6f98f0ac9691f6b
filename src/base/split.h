// Splitting option values at a separator.
#pragma once

#include <string_view>
#include <vector>

namespace cell {

// The parts of `text` between `separator`s, empty ones included: "a::b"
// gives "a", "", "b"; "" gives one empty part.
inline std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace cell
