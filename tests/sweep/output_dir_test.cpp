// The output directory: where --files puts a point, whole-file writes, the
// directory lock.
#include "sweep/output_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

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

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteFileAtomically, LeavesTheOldFileWhenAWriteFails) {
  const fs::path dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "summary.csv";
  WriteFileAtomically(file, "old\r\n");
  EXPECT_EQ(Read(file), "old\r\n");

  // A file-size limit of 1 kB, as "ulimit -f 1" sets it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    WriteFileAtomically(file, std::string(5000, 'x'));
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(message, "cannot write " + file.string() + ": File too large");
  EXPECT_EQ(Read(file), "old\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary file left
  fs::remove_all(dir);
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
