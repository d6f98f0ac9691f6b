// resp.txt a pipe whose reader goes away: the write fails with EPIPE, which
// stops the run as a file fault with code 32 and the console line, instead of
// the signal ending the program without a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "e2e/program_runner.h"

namespace {

namespace fs = std::filesystem;

// True once the process `pid` has `path` open for writing only, as the
// program opens resp.txt (before its exec the child still has the test's
// read-write descriptor, which must not count).
bool HasOpenForWriting(pid_t pid, const fs::path& path) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(proc / "fd", error)) {
    if (fs::read_symlink(entry.path(), error) != path) continue;
    std::ifstream info(proc / "fdinfo" / entry.path().filename());
    for (std::string key, value; info >> key >> value;) {
      if (key == "flags:" && (std::stoi(value, nullptr, 8) & O_ACCMODE) == O_WRONLY) return true;
    }
  }
  return false;
}

TEST(PipeFault, AReaderThatGoesAwayStopsTheRunWithCode32) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "datap.txt", e2e::ReadFile(fs::path(E2E_CASES_DIR) / "plaus-000" / "datap.txt"));
  ASSERT_EQ(::mkfifo((dir / "resp.txt").c_str(), 0644), 0);
  // The test holds the pipe open and full: the program's open succeeds at
  // once, and none of its writes can succeed before the test lets go of the
  // pipe, when it is left without a reader.
  const int pipe = ::open((dir / "resp.txt").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  const std::string block(4096, 'x');
  while (::write(pipe, block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(errno, EAGAIN);

  const fs::path console = dir / ".console";  // removed with the directory
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(120);
    const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::execl(CELLBALANCE_BIN, CELLBALANCE_BIN, static_cast<char*>(nullptr));
    ::_exit(121);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!HasOpenForWriting(child, fs::canonical(dir / "resp.txt")) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::close(pipe);
  int raw = 0;
  while (::waitpid(child, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &raw, 0);
      FAIL() << "cellbalance still blocked in a write after the reader went away";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 32);
  EXPECT_EQ(e2e::WithoutLocation(e2e::ReadFile(console)), e2e::FaultLine(32));
}

}  // namespace
