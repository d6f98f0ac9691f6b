/*
 * Reads a file or an open descriptor into a string, chunk by chunk, and gives up as soon as a
 * bound on bytes, line length or lines is passed. ReadBounded opens the path, turns directories
 * away and leaves the reading to ReadBoundedFrom, which does not close the descriptor it is given.
 */
#include "base/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cell {

std::optional<std::string> ReadBoundedFrom(int fd, const ReadBounds& bounds, std::string& why) {
  std::string bytes;
  char chunk[1 << 16];
  std::uint64_t line = 1, lineBytes = 0;
  // Kept across chunks, so that a CR ending one chunk is still matched with an LF starting the
  // next.
  bool afterCr = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any data came; nothing is lost by asking again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = chunk[i];
      if (afterCr && c != '\n' && bounds.refuseLoneCr) {
        why = "line " + std::to_string(line) + " ends with a lone CR: write the file with LF or CR LF line ends";
        return std::nullopt;
      }
      afterCr = c == '\r';
      if (c == '\n') {
        ++line;
        lineBytes = 0;
        // `line` is already the number of the next line: with `maxLines` 3 the third LF makes it
        // 4, which passes, and the fourth makes it 5, which is refused.
        if (bounds.maxLines != 0 && line > bounds.maxLines + 1) {
          why = "it holds more than " + std::to_string(bounds.maxLines) + " lines, the most it may";
          return std::nullopt;
        }
      } else if (c != '\r' && ++lineBytes > bounds.maxLineBytes) {
        // A CR is not counted, so lines ending in CR LF have the same room as lines ending in LF.
        why = "line " + std::to_string(line) + " is longer than " + std::to_string(bounds.maxLineBytes) +
              " bytes, the most a line may be";
        return std::nullopt;
      }
    }
    // Checked before the append, so the string never grows beyond `maxBytes`.
    if (bytes.size() + static_cast<std::uint64_t>(n) > bounds.maxBytes) {
      why = "it holds more than " + std::to_string(bounds.maxBytes) + " bytes, the most it may";
      return std::nullopt;
    }
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  // A CR as the very last byte has no following character to reveal it in the loop.
  if (afterCr && bounds.refuseLoneCr) {
    why = "line " + std::to_string(line) + " ends with a lone CR: write the file with LF or CR LF line ends";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> ReadBounded(const std::string& path, const ReadBounds& bounds, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  // Opening a directory for reading succeeds, so it has to be recognised here.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    why = "it is a directory";
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadBoundedFrom(fd, bounds, why);
  ::close(fd);
  return bytes;
}

}  // namespace cell
