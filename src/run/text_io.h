// The two text files of a run and the only operations that touch them.
//
// datap.txt is read through a forward-only buffer; lines end at CR LF, a lone
// CR or a lone LF, and the character 26 marks the end of the data. resp.txt
// is written through a buffer; every line ends with CR LF.
//
// A failing operation leaves a pending file fault; later operations do
// nothing (reads give 0 and consume nothing) until TestFileFault, called at
// the end of each group of reads or writes, turns it into a fault stop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "model/real.h"
#include "base/faults.h"

namespace cell {

struct InputFile {
  bool open = false;
  std::size_t line = 1;    // line of the read position, counting from 1
  bool afterCr = false;    // the last byte consumed was a CR (an LF after it ends no further line)
  int fd = -1;             // -1: all of the data is in `data` already
  std::string data;        // bytes read and not yet consumed start at `pos`
  std::size_t pos = 0;
  bool exhausted = false;  // the descriptor has reached its end
};

struct OutputFile {
  bool open = false;
  int fd = -1;                      // -1: written to `memory`
  std::string* memory = nullptr;
  std::size_t memoryLimit = std::numeric_limits<std::size_t>::max();  // bytes `memory` accepts in all
  std::size_t capacity = 1024;      // the buffer is emptied when it holds this many characters
  std::string buffer;
};

// The operation in which a file fault arose, for the explanation of a
// fault stop.
enum class FileOperation { kNone, kOpenInput, kCreateOutput, kRead, kWrite, kCloseInput, kCloseOutput };

struct TextFiles {
  InputFile in;
  OutputFile out;
  int pending = 0;  // pending file fault code, 0 when none
  // What set `pending`: the operation, and the operating system's error
  // number (0 when the fault did not come from the system: an invalid
  // number, a directory opened as datap.txt, a short write).
  FileOperation failed = FileOperation::kNone;
  int systemError = 0;
  // The last number token read, the line it began on and how many number
  // reads have been made (the failing one included).
  std::string token;
  std::size_t tokenLine = 0;
  int numberReads = 0;
  // The line each of the first 24 number tokens (a parameter file's
  // values) began on.
  std::array<std::size_t, 24> valueLines{};
};

// Opening and closing; each sets `pending` on failure.
void OpenInputFile(TextFiles& files, const std::string& path);
void OpenInputMemory(TextFiles& files, std::string_view bytes);
// Reads the rest of an open input file into memory, so that what is read
// from it and its bytes are the same; stops once more than `maxBytes` are
// in memory. Sets `pending` on a read fault.
void ReadWholeInput(TextFiles& files, std::size_t maxBytes);
void CreateOutputFile(TextFiles& files, const std::string& path);
void CreateOutputMemory(TextFiles& files, std::string* target);
void CloseInput(TextFiles& files);
void CloseOutput(TextFiles& files);  // empties the buffer first
// On a fault stop: empty the buffer as far as possible and close both files.
void CloseAfterFault(TextFiles& files);

// Stops the run when a file fault is pending; the fault location is the
// caller's line, where the group of reads or writes ends.
inline void TestFileFault(const TextFiles& files, SourceLocation where = SourceLocation::current()) {
  if (files.pending != 0) RaiseFault(files.pending, where);
}

// Reading operations.
std::string ReadLineText(TextFiles& files, std::size_t max);
void SkipLine(TextFiles& files);
Real ReadRealValue(TextFiles& files);
std::int32_t ReadIntegerValue(TextFiles& files);

// Writing operations; fields are right-aligned in w and never truncated.
// Without an open output (a run that wants numbers only) they do nothing.
// (Inline, so that a run without an output does not even make the call.)
void PutTextField(TextFiles& files, std::string_view s, int w);
void PutCharField(TextFiles& files, char c, int w);
void PutIntegerField(TextFiles& files, std::int32_t n, int w);
void PutRealField(TextFiles& files, Real x, int w, int d);
inline void WriteTextField(TextFiles& files, std::string_view s, int w) {
  if (files.out.open) PutTextField(files, s, w);
}
inline void WriteCharField(TextFiles& files, char c, int w) {
  if (files.out.open) PutCharField(files, c, w);
}
inline void WriteIntegerField(TextFiles& files, std::int32_t n, int w) {
  if (files.out.open) PutIntegerField(files, n, w);
}
inline void WriteRealField(TextFiles& files, Real x, int w, int d) {
  if (files.out.open) PutRealField(files, x, w, d);
}
void WriteLineEnd(TextFiles& files);

// Ends a line and, as after every line end, tests for a pending file fault.
inline void EndLine(TextFiles& files, SourceLocation where = SourceLocation::current()) {
  if (files.out.open) WriteLineEnd(files);
  TestFileFault(files, where);
}

}  // namespace cell
