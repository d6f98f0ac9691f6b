/*
 * Holds an exclusive flock on a directory through an open descriptor, and clears out temporary
 * files left in the directory and its "files" tree. TryLock keeps the descriptor in fd_ only once
 * the lock is obtained, and the destructor closes it, which gives the lock up.
 */
#include "sweep/output_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/file_replace.h"

namespace cell::sweep {

namespace fs = std::filesystem;

std::string FileError(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

bool DirectoryLock::TryLock(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + FileError(dir, errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw std::runtime_error("cannot lock " + FileError(dir, error));
  }
  // An earlier descriptor is closed only now, so a failed attempt leaves the lock it carries in
  // place.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) ::close(fd_);
}

void RemoveKilledTemporaries(const fs::path& dir) {
  RemoveStaleTemporariesIn(dir.string());
  std::error_code error;
  if (!fs::is_directory(dir / "files", error)) return;
  RemoveStaleTemporariesIn((dir / "files").string());
  for (fs::recursive_directory_iterator entry(dir / "files", error), end; !error && entry != end; entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_directory(ignored)) RemoveStaleTemporariesIn(entry->path().string());
  }
}

}  // namespace cell::sweep
