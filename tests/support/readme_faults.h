// What docs/faults.md says about fault locations, for the tests that hold it to
// the program: the table of source-file numbers and the example console line
// with the sentence that explains it.
#pragma once

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cell::testing {

// The table "| SSSS | file | SSSS | file |" as (number, file) pairs, sorted by
// number.
inline std::vector<std::pair<int, std::string>> ReadmeFileNumbers(const std::string& readme) {
  std::istringstream lines(readme);
  std::vector<std::pair<int, std::string>> numbers;
  bool inTable = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| SSSS | file |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) {
      const std::size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
    }
    for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
      if (cells[i].empty() || cells[i].find_first_not_of("0123456789ABCDEF") != std::string::npos) continue;
      numbers.emplace_back(std::stoi(cells[i], nullptr, 16), cells[i + 1]);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The example console line ("Runtime error 200 at 000E:003A.", indented as
// code) and what the page says gives it: "The example above is what
// `gamma` = 0 gives: line 58 of `src/model/current_balance.h`".
struct ReadmeFaultExample {
  std::string consoleLine;  // without the line end
  std::string parameter;    // gamma
  std::string value;        // 0
  int line = 0;             // 58
  std::string file;         // src/model/current_balance.h
};

inline std::optional<ReadmeFaultExample> FindReadmeFaultExample(const std::string& readme) {
  std::smatch console;
  if (!std::regex_search(readme, console, std::regex("\n    (Runtime error [0-9]{3} at [0-9A-F]{4}:[0-9A-F]{4}\\.)\n"))) {
    return std::nullopt;
  }
  // The sentence may be wrapped anywhere.
  const std::string text = std::regex_replace(readme, std::regex("\\s+"), " ");
  std::smatch said;
  if (!std::regex_search(text, said,
                         std::regex("The example above is what `([A-Za-z0-9]+)` = ([^ ]+) gives: line ([0-9]+) of `([^`]+)`"))) {
    return std::nullopt;
  }
  return ReadmeFaultExample{console[1], said[1], said[2], std::stoi(said[3]), said[4]};
}

}  // namespace cell::testing
