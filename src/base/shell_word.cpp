/*
 * Returns a word unchanged or in single quotes; the empty word becomes ''.
 */
#include "base/shell_word.h"

namespace cell {

std::string ShellQuoted(const std::string& word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_=+:,./@%") ==
                           std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  // Closes the quotes, adds an escaped quote, reopens: a'b gives 'a'\''b'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace cell
