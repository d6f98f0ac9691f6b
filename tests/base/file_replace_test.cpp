// Files written whole or not at all: the old files stay on any failure, two
// files are replaced together, temporaries never stay behind, and stale ones
// of killed runs are removed.
#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file-replace-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FileReplace, WritesNewAndReplacesOldFilesWithTheUsualPermissions) {
  Write("a.txt", "old a");
  EXPECT_EQ(cell::ReplaceFiles({{Path("a.txt"), "new a"}, {Path("b.txt"), "new b"}}, "tester"), std::nullopt);
  EXPECT_EQ(Read("a.txt"), "new a");
  EXPECT_EQ(Read("b.txt"), "new b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info;
  ASSERT_EQ(::stat(Path("b.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(FileReplace, AFailedRenameLeavesEveryFileAsItWas) {
  // The second target is a directory, so its rename fails after the first
  // file's: the first must get its old contents back, or stay absent.
  fs::create_directory(dir_ / "taken");
  Write("taken/inside", "x");
  Write("a.txt", "old a");
  const auto error = cell::ReplaceFiles({{Path("a.txt"), "new a"}, {Path("taken"), "new"}}, "tester");
  EXPECT_EQ(error, "cannot write " + Path("taken") + ": Is a directory");
  EXPECT_EQ(Read("a.txt"), "old a");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "taken"}));

  fs::remove(dir_ / "a.txt");
  EXPECT_NE(cell::ReplaceFiles({{Path("a.txt"), "new a"}, {Path("taken"), "new"}}, "tester"), std::nullopt);
  EXPECT_EQ(Names(), (std::vector<std::string>{"taken"}));
}

TEST_F(FileReplace, NamesTheFileAndTheSystemsReason) {
  Write("a.txt", "old a");
  const auto error = cell::ReplaceFiles({{Path("a.txt"), "new a"}, {Path("absent/b.txt"), "b"}}, "tester");
  EXPECT_EQ(error, "cannot write " + Path("absent/b.txt") + ": No such file or directory");
  EXPECT_EQ(Read("a.txt"), "old a");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt"}));
}

TEST_F(FileReplace, RemovesOnlyStaleTemporariesOfItsOwn) {
  // A process that has ended, for a pid that no process has.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
  const std::vector<std::string> stale = {".a.png.tester-partial-" + dead + "-Ab3dEf", ".a.png.tester-old-" + dead};
  const std::vector<std::string> kept = {
      ".a.png.tester-partial-" + alive + "-Ab3dEf",  // a run still writing
      ".a.png.other-partial-" + dead + "-Ab3dEf",    // another program's
      ".b.png.tester-partial-" + dead + "-Ab3dEf",   // another target's
      ".a.png.tester-partial-x-Ab3dEf",              // not a temporary name
  };
  for (const auto& name : stale) Write(name, "part");
  for (const auto& name : kept) Write(name, "part");
  EXPECT_EQ(cell::ReplaceFiles({{Path("a.png"), "picture"}}, "tester"), std::nullopt);
  std::vector<std::string> expected = kept;
  expected.push_back("a.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

TEST_F(FileReplace, RemovesTheStaleTemporariesOfADirectoryWhateverTheirProgram) {
  const std::vector<std::string> stale = {".a.png.tester-partial-999999999-Ab3dEf", ".b.txt.other-old-999999999",
                                          ".summary.csv.cellsweep-partial-999999999-x1Y2z3"};
  const std::vector<std::string> kept = {
      ".a.png.tester-partial-" + std::to_string(::getpid()) + "-Ab3dEf",  // a run still writing
      "a.png.tester-partial-999999999-Ab3dEf",                             // not hidden: not a temporary name
      ".a.png.tester-partial-999999999",                                   // no XXXXXX
      ".old-999999999",                                                     // no target
      "a.png",
  };
  for (const auto& name : stale) Write(name, "part");
  for (const auto& name : kept) Write(name, "part");
  cell::RemoveStaleTemporariesIn(dir_.string());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

// Streamed: nothing at PATH before Commit, the old file kept on a failure
// and no temporary left; a second Commit fails.
TEST_F(FileReplace, AStreamedFileAppearsWholeAtCommitOrNotAtAll) {
  Write("summary.csv", "old\r\n");
  {
    cell::FileReplacement file(Path("summary.csv"), "tester");
    file.Append("point,beta\r\n");
    file.Append(std::string(3u << 20, 'x'));  // past the buffer: written before Commit
    EXPECT_EQ(Read("summary.csv"), "old\r\n");
    EXPECT_EQ(Names().size(), 2u);  // and the temporary
  }  // no Commit
  EXPECT_EQ(Names(), std::vector<std::string>{"summary.csv"});
  EXPECT_EQ(Read("summary.csv"), "old\r\n");

  cell::FileReplacement file(Path("summary.csv"), "tester");
  file.Append("new\r\n");
  file.Commit();
  EXPECT_EQ(Read("summary.csv"), "new\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"summary.csv"});
  EXPECT_THROW(file.Commit(), std::runtime_error);

  // A file-size limit of 1 kB, as "ulimit -f 1" sets it.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string streamed, whole;
  try {
    cell::FileReplacement big(Path("summary.csv"), "tester");
    big.Append(std::string(5000, 'x'));
    big.Commit();
  } catch (const std::runtime_error& e) {
    streamed = e.what();
  }
  try {
    cell::ReplaceFile(Path("summary.csv"), std::string(5000, 'x'), "tester");
  } catch (const std::runtime_error& e) {
    whole = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(streamed, "cannot write " + Path("summary.csv") + ": File too large");
  EXPECT_EQ(whole, streamed);
  EXPECT_EQ(Read("summary.csv"), "new\r\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"summary.csv"});
}

}  // namespace
