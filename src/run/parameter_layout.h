// How the shipped example lays out the 24 values of a parameter file: the
// writer of parameter files follows it, and the explanation of a misread
// file compares a file's lines with it.
#pragma once

#include <cstddef>
#include <iterator>

namespace cell {

// The values (from 0, in file order) after which a line ends; the title is
// line 1, so value 0 is on line 2 and hp (value 23) alone on line 8.
inline constexpr std::size_t kExampleLineEnds[] = {4, 5, 9, 12, 16, 22};

// The line of the example's layout that holds value `index` (from 0).
constexpr std::size_t ExampleLineOf(std::size_t index) {
  std::size_t line = 2;
  for (const std::size_t end : kExampleLineEnds) {
    if (end < index) ++line;
  }
  return line;
}

}  // namespace cell
