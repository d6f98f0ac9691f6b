// Writing files whole or not at all, for the companion programs.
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

// Removes the temporary files that runs of `program` killed while writing
// `path` left beside it; those of processes still running stay.
void RemoveStaleTemporaries(const std::string& path, std::string_view program);

}  // namespace cell
