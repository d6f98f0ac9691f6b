#include "base/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// One file under its temporary name; the temporary name, or the error.
struct Written {
  std::string temp;
  std::optional<std::string> error;
};

Written WriteTemporary(const FileContent& file, std::string_view program) {
  const Place place = PlaceOf(file.path);
  std::string temp =
      Beside(place, TemporaryPrefix(place, program) + "partial-" + std::to_string(::getpid()) + "-XXXXXX");
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return {{}, Failure(file.path, errno)};
  int error = WriteAll(fd, file.bytes);
  if (error == 0 && ::fchmod(fd, CreationMode()) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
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

}  // namespace

void RemoveStaleTemporaries(const std::string& path, std::string_view program) {
  const Place place = PlaceOf(path);
  const std::string prefix = TemporaryPrefix(place, program);
  DIR* dir = ::opendir(place.dir.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    name.remove_prefix(prefix.size());
    if (name.starts_with("partial-")) {
      name.remove_prefix(8);
    } else if (name.starts_with("old-")) {
      name.remove_prefix(4);
    } else {
      continue;
    }
    long pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc() || pid <= 0 || (end != name.data() + name.size() && *end != '-')) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    stale.push_back(Beside(place, entry->d_name));
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink(name.c_str());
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
