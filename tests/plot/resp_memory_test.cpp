// The memory the result-file reader needs: that of its longest line and of
// the numbers it keeps, not that of the file. The program's operator new is
// replaced by one that keeps the peak of the bytes in use; the files are
// produced piece by piece, so the test itself holds none of them whole.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "plot/resp_parser.h"

namespace {

std::size_t inUse = 0, peak = 0;

}  // namespace

// The sizes counted are those malloc gives, as it knows them again at free.
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  inUse += ::malloc_usable_size(p);
  peak = std::max(peak, inUse);
  return p;
}
// Not inlined: the compiler would take the free inside for one of memory
// from operator new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  inUse -= ::malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace cell::plot;

std::string CaseResp(const std::string& name) {
  std::ifstream in(std::filesystem::path(PLOT_CASES_DIR) / name / "resp.txt", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads `head` followed by `fillCount` copies of `fill`, and returns the
// peak of the bytes the reading had in use beyond those before it.
std::size_t PeakWhileReading(const std::string& head, char fill, std::size_t fillCount, bool& read) {
  std::size_t sent = 0;
  const std::size_t total = head.size() + fillCount;
  const ReadBytes source = [&](char* buffer, std::size_t capacity) {
    const std::size_t n = std::min(capacity, total - sent);
    for (std::size_t i = 0; i < n; ++i, ++sent) buffer[i] = sent < head.size() ? head[sent] : fill;
    return n;
  };
  const std::size_t before = inUse;
  peak = inUse;
  const ParseResult result = ParseResp(source);
  read = result.file.has_value();
  return peak - before;
}

TEST(RespReaderMemory, StaysWithinAFewLinesWhateverTheFileSize) {
  // A good file followed by 50 MB of lone CRs or LFs (empty lines the reader
  // skips) or of blanks on one last line (a line end never comes).
  const std::string good = CaseResp("plaus-000");
  constexpr std::size_t kFill = 50'000'000;
  struct Case {
    const char* label;
    char fill;
    bool read;
    std::size_t most;
  };
  // The reading buffer (64 KiB), the longest line, the numbers of the file.
  const std::vector<Case> cases = {
      {"lone_crs", '\r', true, 200'000},
      {"lone_lfs", '\n', true, 200'000},
      {"blanks_without_a_line_end", ' ', false, 200'000 + kMaxLineLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool read = false;
    const std::size_t used = PeakWhileReading(good, c.fill, kFill, read);
    EXPECT_EQ(read, c.read);
    EXPECT_LE(used, c.most);
  }
}

}  // namespace
