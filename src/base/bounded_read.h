// Reading a whole input file within stated bounds, so that no input (a
// device such as /dev/zero, a file of one endless line, a huge file) makes
// a program's memory grow without end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cell {

struct ReadBounds {
  std::uint64_t maxBytes = 0;      // the most bytes the file may hold
  std::uint64_t maxLineBytes = 0;  // the most bytes of one line, its end not counted
  std::uint64_t maxLines = 0;      // the most lines; 0: no bound but maxBytes
  bool refuseLoneCr = false;       // a CR not followed by LF is refused
};

// The bytes of the file at `path` (of standard input for fd 0 through
// ReadBoundedFrom), or nullopt with `why` set to one line without the
// file's name: the system's reason ("No such file or directory", "it is a
// directory"), or the bound the input passed ("it holds more than 67108864
// bytes, the most it may", "line 1 is longer than 65536 bytes, the most a
// line may be", "line 3 ends with a lone CR: write the file with LF or
// CR LF line ends"). Reads at most maxBytes + 1 bytes whatever the input.
std::optional<std::string> ReadBounded(const std::string& path, const ReadBounds& bounds, std::string& why);
std::optional<std::string> ReadBoundedFrom(int fd, const ReadBounds& bounds, std::string& why);

}  // namespace cell
