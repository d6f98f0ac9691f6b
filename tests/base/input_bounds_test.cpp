// The bounded whole-file reader and the quoting of bad tokens in messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/bounded_read.h"
#include "base/quoted_token.h"

namespace {

// Checks how a token is quoted for a message and how a reader with limits takes or refuses its
// input. The quoting is compared text against text. For the reader, ThroughPipe turns a string
// into a descriptor, so the limits are tried without a file on disk; a refusal is an empty
// optional with the reason in `why`. Real paths serve only for a missing file and a directory.
TEST(QuotedToken, ShowsAtMostSixtyBytesEscapedWithTheLength) {
  struct Case {
    std::string token, quoted;
  };
  const std::string sixty(60, 'a');
  const Case cases[] = {
      {"abc", "'abc'"},
      {"", "''"},
      {std::string("a\0b\r", 4), "'a\\x00b\\x0D'"},
      {sixty, "'" + sixty + "'"},
      {sixty + "b", "'" + sixty + "...' (61 bytes)"},
      {std::string(100'000'000, 'x'), "'" + std::string(60, 'x') + "...' (100000000 bytes)"},
      // A cut inside a UTF-8 character moves before it.
      {std::string(59, 'a') + "\xC3\xA4" + "z", "'" + std::string(59, 'a') + "...' (62 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(cell::QuotedToken(c.token), c.quoted);
}

// The bytes of `text` through a pipe, read by ReadBoundedFrom.
std::optional<std::string> ThroughPipe(const std::string& text, const cell::ReadBounds& bounds, std::string& why) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  std::FILE* out = ::fdopen(fds[1], "w");
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  EXPECT_EQ(written, text.size());
  // Closing flushes the buffered bytes and ends the write side; with it open, a read past the last
  // byte would wait forever. All is written before reading starts, so a text must fit in the
  // pipe's buffer.
  std::fclose(out);
  std::optional<std::string> bytes = cell::ReadBoundedFrom(fds[0], bounds, why);
  ::close(fds[0]);
  return bytes;
}

TEST(ReadBounded, RefusesPastEachBoundAndNamesIt) {
  const cell::ReadBounds bounds{100, 10, 3, true};
  struct Case {
    std::string text;
    std::string why;  // empty: read as it is
  };
  // The line end is not counted in the 10 bytes: ten digits and LF pass, an eleventh character
  // fails.
  const Case cases[] = {
      {"a,b\r\nc\n", ""},
      {"", ""},
      {"0123456789\n", ""},
      {"0123456789a\n", "line 1 is longer than 10 bytes, the most a line may be"},
      {"a\nb\nc\nd\n", "it holds more than 3 lines, the most it may"},
      {"a\rb\n", "line 1 ends with a lone CR: write the file with LF or CR LF line ends"},
      {"a\nb\r", "line 2 ends with a lone CR: write the file with LF or CR LF line ends"},
      {std::string(9, 'x') + "\n" + std::string(9, 'x') + "\n" + std::string(9, 'x') + "\n", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    const std::optional<std::string> bytes = ThroughPipe(c.text, bounds, why);
    if (c.why.empty()) {
      EXPECT_EQ(bytes, c.text) << why;
    } else {
      EXPECT_FALSE(bytes);
      EXPECT_EQ(why, c.why);
    }
  }
  std::string why;
  // Empty lines cannot pass the 10-byte line limit, so 101 of them test the total.
  EXPECT_FALSE(ThroughPipe(std::string(101, '\n'), {100, 10, 0, false}, why));
  EXPECT_EQ(why, "it holds more than 100 bytes, the most it may");
  EXPECT_FALSE(cell::ReadBounded("/nonexistent/file", bounds, why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(cell::ReadBounded("/", bounds, why));
  EXPECT_EQ(why, "it is a directory");
}

}  // namespace
