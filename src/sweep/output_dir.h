// The output directory of a sweep: its lock, and whole-file writing with
// the system's reason on failure.
#pragma once

#include <filesystem>
#include <string>

namespace cell::sweep {

// An exclusive lock on a directory (flock on the directory itself, so no
// file is created for it), held while the object lives. The kernel drops
// it when the process ends in any way, kill -9 included.
class DirectoryLock {
 public:
  // Opens and locks `dir`. Returns false, holding nothing, when another
  // process holds the lock; throws std::runtime_error with the system's
  // reason when `dir` cannot be opened.
  bool TryLock(const std::filesystem::path& dir);
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

 private:
  int fd_ = -1;
};

// "PATH: reason" with the text of errno `error`.
std::string FileError(const std::filesystem::path& path, int error);

// Writes `bytes` as `path`, complete or not at all: a temporary file
// "PATH.tmp-XXXXXX" in the same directory, every write and the close
// checked, then renamed over `path`. On failure removes the temporary file,
// leaves an existing `path` as it was and throws std::runtime_error
// "cannot write PATH: reason".
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);

// Removes what a run killed while writing files into `dir` left behind:
// the temporary files "NAME.tmp-XXXXXX" of WriteFileAtomically and
// AtomicFile in `dir` and anywhere below dir/files (a sweep's --files).
// For the program that holds the lock on `dir`; errors are ignored.
void RemoveKilledTemporaries(const std::filesystem::path& dir);

// Streams a file into place the same way: Append() as often as needed, then
// Commit(). Without Commit() the temporary file is removed.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
  void Append(std::string_view bytes);
  void Commit();

 private:
  void Flush();
  [[noreturn]] void Fail(int error);
  std::filesystem::path path_;
  std::string temporary_;
  std::string buffer_;
  int fd_ = -1;
};

}  // namespace cell::sweep
