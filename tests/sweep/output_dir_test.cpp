// The output directory: where --files puts a point, the directory lock.
#include "sweep/output_dir.h"

#include <gtest/gtest.h>


#include "sweep/sweep_runner.h"

namespace cell::sweep {
namespace {

namespace fs = std::filesystem;

TEST(FilesPath, KeepsEveryDirectoryAtAThousandEntries) {
  struct Case {
    std::uint64_t point, count;
    const char* path;
  };
  const Case cases[] = {
      {7, 1, "7"},          {999, 1000, "999"},          {7, 1001, "0/7"},
      {1000, 1001, "1/1000"}, {1234, 1000000, "1/1234"}, {999999, 1000000, "999/999999"},
      {7, 1000001, "0/0/7"}, {12345678, 100000000, "12/12345/12345678"},
  };
  for (const Case& c : cases) EXPECT_EQ(FilesPath(c.point, c.count).string(), c.path) << c.point << " of " << c.count;
}

TEST(DirectoryLock, OneHolderAtATime) {
  const fs::path dir = fs::temp_directory_path() / ("lock-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    DirectoryLock first, second;
    EXPECT_TRUE(first.TryLock(dir));
    EXPECT_FALSE(second.TryLock(dir));  // flock locks of two open files conflict, also within a process
  }
  DirectoryLock again;
  EXPECT_TRUE(again.TryLock(dir));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_THROW(DirectoryLock().TryLock(dir / "missing"), std::runtime_error);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cell::sweep
