#include "sweep/output_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace cell::sweep {

namespace fs = std::filesystem;

std::string FileError(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

bool DirectoryLock::TryLock(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + FileError(dir, errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw std::runtime_error("cannot lock " + FileError(dir, error));
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr std::string_view kTemporaryInfix = ".tmp-";

// Whether `name` is one of the temporary names below (NAME.tmp-XXXXXX).
bool IsTemporaryName(const std::string& name) {
  const std::size_t at = name.rfind(kTemporaryInfix);
  return at != std::string::npos && at > 0 && name.size() == at + kTemporaryInfix.size() + 6;
}

}  // namespace

void RemoveKilledTemporaries(const fs::path& dir) {
  std::error_code error;
  for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (IsTemporaryName(entry->path().filename().string()) && entry->is_regular_file(ignored)) fs::remove(entry->path(), ignored);
  }
  if (!fs::is_directory(dir / "files", error)) return;
  for (fs::recursive_directory_iterator entry(dir / "files", error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (IsTemporaryName(entry->path().filename().string()) && entry->is_regular_file(ignored)) fs::remove(entry->path(), ignored);
  }
}

AtomicFile::AtomicFile(const fs::path& path) : path_(path) {
  std::string pattern = path.string() + std::string(kTemporaryInfix) + "XXXXXX";
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot write " + FileError(path, errno));
  temporary_ = pattern;
  ::fchmod(fd_, 0666 & ~[] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }());
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFile::Fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  throw std::runtime_error("cannot write " + FileError(path_, error));
}

void AtomicFile::Append(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= (1u << 20)) Flush();
}

void AtomicFile::Flush() {
  std::string_view bytes = buffer_;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

void AtomicFile::Commit() {
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    throw std::runtime_error("cannot write " + FileError(path_, error));
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    throw std::runtime_error("cannot write " + FileError(path_, error));
  }
  temporary_.clear();
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes) {
  AtomicFile file(path);
  file.Append(bytes);
  file.Commit();
}

}  // namespace cell::sweep
