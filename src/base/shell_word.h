// Words as a POSIX shell reads them back, for the commands the programs
// print ("'cellsweep --resume -o my dir' runs the rest") and store.
#pragma once

#include <string>

namespace cell {

// `word` as it is when it holds only safe characters, else in single quotes.
std::string ShellQuoted(const std::string& word);

}  // namespace cell
