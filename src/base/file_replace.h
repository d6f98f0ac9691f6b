// Writing files whole or not at all: the one way every companion program
// writes a file.
//
// Each file is written under a temporary name in its own directory, with
// every write, the flush to the disk and the close checked, and is renamed
// over its target only when all of that succeeded. A failure leaves every
// target as it was and removes the temporary files. The temporary names say
// whose they are and what they hold:
//   .NAME.PROGRAM-partial-PID-XXXXXX   a file being written
//   .NAME.PROGRAM-old-PID              the previous NAME, kept while several
//                                      files are renamed into place
// A process killed while writing leaves at most these behind; the next call
// for the same target removes those of processes that no longer run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cell {

struct FileContent {
  std::string path;
  std::string_view bytes;
};

// Writes `files` (several of them replace all or none): nothing on success;
// otherwise "cannot write PATH: REASON" with the system's reason, and every
// target as it was. `program` names the writer in the temporary names.
std::optional<std::string> ReplaceFiles(const std::vector<FileContent>& files, std::string_view program);

// ReplaceFiles for one file; throws std::runtime_error with its line.
void ReplaceFile(const std::string& path, std::string_view bytes, std::string_view program);

// One file streamed into place, for a file too large to hold at once:
// Append() as often as needed, then Commit(), which writes the rest, flushes
// it to the disk, closes it and renames it over PATH. Until then it is the
// temporary file ReplaceFiles would write; without Commit() (a failure, an
// exception) it is removed and PATH stays as it was. The constructor, Append
// and Commit throw std::runtime_error "cannot write PATH: REASON".
class FileReplacement {
 public:
  FileReplacement(std::string path, std::string_view program);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();
  void Append(std::string_view bytes);
  void Commit();

 private:
  void Flush();
  [[noreturn]] void Fail(int error);
  std::string path_;
  std::string temporary_;
  std::string buffer_;
  int fd_ = -1;
};

// Removes the temporary files that runs of `program` killed while writing
// `path` left beside it; those of processes still running stay.
void RemoveStaleTemporaries(const std::string& path, std::string_view program);

// The same for every file of `dir`, whatever its target and program.
void RemoveStaleTemporariesIn(const std::string& dir);

}  // namespace cell
