// The output directory of a sweep: its lock, and what a killed run left in
// it. Its files are written with base/file_replace.h.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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

// The writer's name in the temporary names of the files the sweeps write
// (base/file_replace.h): a point's --files and summary.csv.
inline constexpr std::string_view kSweepWriter = "cellsweep";

// "PATH: reason" with the text of errno `error`.
std::string FileError(const std::filesystem::path& path, int error);

// Removes what a run killed while writing files into `dir` left behind:
// the temporary files of processes that no longer run
// (RemoveStaleTemporariesIn) in `dir` and anywhere below dir/files (a
// sweep's --files). For the program that holds the lock on `dir`; errors
// are ignored.
void RemoveKilledTemporaries(const std::filesystem::path& dir);

}  // namespace cell::sweep
