// libFuzzer target: arbitrary bytes as a sweep database (DIR/sweep.db)
// through every reader of one: the store's checks (CheckWhole), its open
// for reading with the sweep's identity, the stored point numbers and the
// first points read whole, every point read in one pass (as cellsens reads
// them), the study a cellsens database describes, and
// the reader cellplot draws a sweep page from.
//
// The store may refuse the file (StoreError, one line naming it); it must
// not throw anything else, crash, hang or read past its bounds. What it
// accepts must hold together: point numbers inside the sweep and its shard,
// in ascending order, a shard index below its count; cellplot's reader
// reads the file or says why not. Any violation aborts with a description, which
// libFuzzer reports as a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plot/sweep_summary.h"
#include "sens/study_source.h"
#include "sweep/store.h"
#include "sweep/summary.h"

namespace {

namespace sw = cell::sweep;

[[noreturn]] void Violation(const std::string& what) {
  std::fprintf(stderr, "sweep_db_fuzzer: %s\n", what.c_str());
  std::abort();
}

// The input as a file of its own, removed with its journal at the end.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    char name[] = "/tmp/sweep-db-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) Violation("cannot make a temporary file");
    path_ = name;
    for (std::size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) Violation("cannot write the temporary file");
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~InputFile() {
    std::remove(path_.c_str());
    std::remove((path_ + "-journal").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void ReadEverything(const std::string& path) {
  try {
    sw::SweepStore::CheckWhole(path);
  } catch (const sw::StoreError& e) {
    if (std::string(e.what()).empty()) Violation("a refusal without a message");
  }
  try {
    const sw::SweepStore store = sw::SweepStore::OpenReadOnly(path);
    const sw::SweepIdentity id = store.Identity();
    if (id.shard.count == 0 || id.shard.index >= id.shard.count) Violation("an accepted shard out of range");
    if (id.design.pointCount == 0 || id.design.pointCount > sw::kMaxStoredPoints) Violation("an accepted point count out of range");
    std::uint64_t previous = 0, seen = 0;
    store.ForEachStoredPoint([&](std::uint64_t point) {
      if (point >= id.design.pointCount || point % id.shard.count != id.shard.index) Violation("an accepted point outside the sweep");
      if (seen > 0 && point <= previous) Violation("stored points out of order");
      previous = point;
      return ++seen < 16;
    });
    for (std::uint64_t p = 0; p < 4 && p < id.design.pointCount; ++p) (void)store.ReadPoint(p);
    previous = 0;
    seen = 0;
    store.ForEachPoint({{2, 8}, {{0, 0, 2}}}, [&](const sw::PointRun& point) {
      if (seen > 0 && point.point <= previous) Violation("points read in one pass out of order");
      if (point.records.size() > sw::kStoredRecordCount) Violation("more records than a point keeps");
      previous = point.point;
      ++seen;
    });
    (void)cell::sens::StudyOf(id.design);
  } catch (const sw::StoreError& e) {
    if (std::string(e.what()).empty()) Violation("a refusal without a message");
  }
  try {
    const cell::plot::SweepReadResult read =
        cell::plot::ParseSweepSummary(sw::SummaryText(sw::SweepStore::OpenForReading(path)));
    if (!read.summary && read.error.empty()) Violation("cellplot's reader refused without a message");
  } catch (const sw::StoreError& e) {
    if (std::string(e.what()).empty()) Violation("a refusal without a message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Databases of a few pages say all there is to say; larger inputs only
  // slow the fuzzer down.
  if (size > (1u << 20)) return 0;
  const InputFile input(data, size);
  ReadEverything(input.path());
  return 0;
}
