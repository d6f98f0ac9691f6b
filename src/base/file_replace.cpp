#include "base/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "base/plain_number.h"

namespace cell {

namespace {

struct Place {
  std::string dir;   // "." when the path has no directory part
  std::string name;  // the last component
};

Place PlaceOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Beside(const Place& place, const std::string& name) {
  return place.dir == "/" ? "/" + name : place.dir + "/" + name;
}

// ".NAME.PROGRAM-", followed by "partial-" or "old-". A long NAME is cut so
// that the whole name stays within the usual limit of 255 bytes.
std::string TemporaryPrefix(const Place& place, std::string_view program) {
  return "." + place.name.substr(0, 200) + "." + std::string(program) + "-";
}

std::string Failure(const std::string& path, int error) { return "cannot write " + path + ": " + std::strerror(error); }

// Writes all of `bytes` to `fd`, retrying after interruptions and short
// writes; the error number of the failure, or 0.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // a regular file accepts no byte only when it cannot grow
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

mode_t CreationMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new temporary file for `path` of `program`, open for writing: its
// descriptor (-1 with errno set when it cannot be made) and its name.
int OpenTemporary(const std::string& path, std::string_view program, std::string& temp) {
  const Place place = PlaceOf(path);
  temp = Beside(place, TemporaryPrefix(place, program) + "partial-" + std::to_string(::getpid()) + "-XXXXXX");
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Gives the written temporary file the usual permissions, flushes it to the
// disk and closes it: the error number of the first failure, or 0.
int FinishTemporary(int fd) {
  int error = 0;
  if (::fchmod(fd, CreationMode()) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// One file under its temporary name; the temporary name, or the error.
struct Written {
  std::string temp;
  std::optional<std::string> error;
};

Written WriteTemporary(const FileContent& file, std::string_view program) {
  std::string temp;
  const int fd = OpenTemporary(file.path, program, temp);
  if (fd < 0) return {{}, Failure(file.path, errno)};
  int error = WriteAll(fd, file.bytes);
  if (error != 0) {
    ::close(fd);
  } else {
    error = FinishTemporary(fd);
  }
  if (error != 0) {
    ::unlink(temp.c_str());
    return {{}, Failure(file.path, error)};
  }
  return {temp, std::nullopt};
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// Whether `rest`, what follows a temporary name's prefix, is
// "partial-PID-XXXXXX" or "old-PID" of a process that no longer runs.
bool OfEndedProcess(std::string_view rest) {
  bool partial = false;
  if (rest.starts_with("partial-")) {
    rest.remove_prefix(8);
    partial = true;
  } else if (rest.starts_with("old-")) {
    rest.remove_prefix(4);
  } else {
    return false;
  }
  const std::size_t dash = rest.find('-');
  if (partial != (dash != std::string_view::npos)) return false;
  const std::optional<std::uint64_t> pid = ParseWholeNumber(rest.substr(0, dash));
  if (!pid || *pid == 0 || *pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

// Removes the entries of directory `dirName` that `stale` picks by name.
template <class Picker>
void RemoveEntries(const std::string& dirName, const Picker& stale) {
  DIR* dir = ::opendir(dirName.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (stale(std::string_view(entry->d_name))) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  const Place place{dirName, ""};
  for (const std::string& name : names) ::unlink(Beside(place, name).c_str());
}

}  // namespace

void RemoveStaleTemporaries(const std::string& path, std::string_view program) {
  const Place place = PlaceOf(path);
  const std::string prefix = TemporaryPrefix(place, program);
  RemoveEntries(place.dir, [&](std::string_view name) {
    return name.starts_with(prefix) && OfEndedProcess(name.substr(prefix.size()));
  });
}

void RemoveStaleTemporariesIn(const std::string& dir) {
  // ".NAME.PROGRAM-partial-PID-XXXXXX" or ".NAME.PROGRAM-old-PID": the
  // program's name holds no '.' or '-' of its own ("cellsweep").
  RemoveEntries(dir, [](std::string_view name) {
    if (!name.starts_with('.')) return false;
    for (const std::string_view kind : {"-partial-", "-old-"}) {
      const std::size_t at = name.rfind(kind);
      if (at == std::string_view::npos) continue;
      const std::size_t dot = name.rfind('.', at);
      if (dot == 0 || dot == std::string_view::npos || name.substr(dot + 1, at - dot - 1).find('-') != std::string_view::npos) {
        continue;
      }
      if (OfEndedProcess(name.substr(at + 1))) return true;
    }
    return false;
  });
}

void ReplaceFile(const std::string& path, std::string_view bytes, std::string_view program) {
  if (const std::optional<std::string> error = ReplaceFiles({{path, bytes}}, program)) throw std::runtime_error(*error);
}

FileReplacement::FileReplacement(std::string path, std::string_view program) : path_(std::move(path)) {
  RemoveStaleTemporaries(path_, program);
  fd_ = OpenTemporary(path_, program, temporary_);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    throw std::runtime_error(Failure(path_, error));
  }
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void FileReplacement::Fail(int error) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  throw std::runtime_error(Failure(path_, error));
}

void FileReplacement::Append(std::string_view bytes) {
  if (fd_ < 0) Fail(EBADF);  // after a failure or a commit
  buffer_.append(bytes);
  if (buffer_.size() >= (1u << 20)) Flush();
}

void FileReplacement::Flush() {
  if (const int error = WriteAll(fd_, buffer_); error != 0) Fail(error);
  buffer_.clear();
}

void FileReplacement::Commit() {
  if (fd_ < 0) Fail(EBADF);
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (const int error = FinishTemporary(fd); error != 0) Fail(error);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
  temporary_.clear();
}

std::optional<std::string> ReplaceFiles(const std::vector<FileContent>& files, std::string_view program) {
  std::vector<std::string> temps;
  const auto removeTemps = [&temps] {
    for (const std::string& temp : temps) ::unlink(temp.c_str());
  };
  for (const FileContent& file : files) {
    RemoveStaleTemporaries(file.path, program);
    Written written = WriteTemporary(file, program);
    if (written.error) {
      removeTemps();
      return written.error;
    }
    temps.push_back(std::move(written.temp));
  }

  // Every file but the last keeps its old version under a second name until
  // all are in place, so that a failed rename can put back the ones before.
  // Where hard links are not supported the old version cannot be kept, and a
  // failed rename then leaves the files before it replaced.
  std::vector<std::optional<std::string>> olds(files.size());
  std::vector<bool> existed(files.size());
  const auto removeOlds = [&olds] {
    for (const auto& old : olds) {
      if (old) ::unlink(old->c_str());
    }
  };
  for (std::size_t i = 0; i + 1 < files.size(); ++i) {
    existed[i] = Exists(files[i].path);
    if (!existed[i]) continue;
    const Place place = PlaceOf(files[i].path);
    const std::string old = Beside(place, TemporaryPrefix(place, program) + "old-" + std::to_string(::getpid()));
    ::unlink(old.c_str());
    if (::link(files[i].path.c_str(), old.c_str()) != 0) {
      const int error = errno;
      if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) continue;
      removeOlds();
      removeTemps();
      return Failure(files[i].path, error);
    }
    olds[i] = old;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), files[i].path.c_str()) == 0) continue;
    const int error = errno;
    for (std::size_t back = 0; back < i; ++back) {
      if (olds[back]) {
        ::rename(olds[back]->c_str(), files[back].path.c_str());
        olds[back].reset();
      } else if (!existed[back]) {
        ::unlink(files[back].path.c_str());
      }
    }
    temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
    removeTemps();
    removeOlds();
    return Failure(files[i].path, error);
  }
  removeOlds();
  return std::nullopt;
}

}  // namespace cell
