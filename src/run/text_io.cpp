#include "run/text_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <type_traits>

#include "base/number_text.h"

namespace cell {

namespace {

constexpr int kEnd = -1;             // end of the file, the mark 26, or a pending fault
constexpr unsigned char kEndOfData = 26;
constexpr std::size_t kRealTokenMax = 64;
constexpr std::size_t kIntegerTokenMax = 32;

int OpenErrorCode(int error, bool creating) {
  switch (error) {
    case ENOENT: return creating ? kPathNotFound : kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kAccessDenied;
    default: return error;
  }
}

int WriteErrorCode(int error) { return error == ENOSPC || error == EFBIG ? kDiskWriteError : error; }

// Peek where the bytes held are used up: reads the next chunk.
int PeekAfterChunk(TextFiles& files);

// The next byte of datap.txt without consuming it, or kEnd.
inline int Peek(TextFiles& files) {
  const InputFile& in = files.in;
  if (files.pending != 0 || !in.open) return kEnd;
  if (in.pos == in.data.size()) return PeekAfterChunk(files);
  const auto c = static_cast<unsigned char>(in.data[in.pos]);
  return c == kEndOfData ? kEnd : c;
}

// Appends the next chunk of the input file to `data`; false at its end
// (`exhausted` set) or on a read fault (`pending` set).
bool AppendChunk(TextFiles& files) {
  InputFile& in = files.in;
  char chunk[4096];
  ssize_t n;
  do {
    n = ::read(in.fd, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    files.pending = errno;
    files.failed = FileOperation::kRead;
    files.systemError = errno;
    return false;
  }
  if (n == 0) {
    in.exhausted = true;
    return false;
  }
  in.data.append(chunk, static_cast<std::size_t>(n));
  return true;
}

int PeekAfterChunk(TextFiles& files) {
  InputFile& in = files.in;
  if (in.fd < 0 || in.exhausted) return kEnd;
  in.data.clear();
  in.pos = 0;
  if (!AppendChunk(files)) return kEnd;
  const auto c = static_cast<unsigned char>(in.data[in.pos]);
  return c == kEndOfData ? kEnd : c;
}

// Consumes the byte at the read position, counting line ends as SkipLine
// takes them: CR, CR LF and a lone LF.
void Advance(TextFiles& files) {
  InputFile& in = files.in;
  const char c = in.data[in.pos++];
  if (c == '\r' || (c == '\n' && !in.afterCr)) ++in.line;
  in.afterCr = c == '\r';
}

bool IsSeparator(int c) { return c >= 0 && c <= 32; }

// The next token of at most `max` characters; empty at the end of the data.
std::string ReadToken(TextFiles& files, std::size_t max) {
  int c = Peek(files);
  while (c != kEnd && IsSeparator(c)) {
    Advance(files);
    c = Peek(files);
  }
  files.tokenLine = files.in.line;
  std::string token;
  while (c != kEnd && !IsSeparator(c) && token.size() < max) {
    token += static_cast<char>(c);
    Advance(files);
    c = Peek(files);
  }
  return token;
}

void Flush(TextFiles& files) {
  OutputFile& out = files.out;
  if (out.buffer.empty()) return;
  if (out.fd < 0) {
    std::size_t room = out.memoryLimit - out.memory->size();
    if (out.buffer.size() > room) {
      out.memory->append(out.buffer, 0, room);
      files.pending = kDiskWriteError;
      files.failed = FileOperation::kWrite;
    } else {
      out.memory->append(out.buffer);
    }
  } else {
    ssize_t n;
    do {
      n = ::write(out.fd, out.buffer.data(), out.buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      files.pending = WriteErrorCode(errno);
      files.systemError = errno;
    } else if (static_cast<std::size_t>(n) < out.buffer.size()) {
      files.pending = kDiskWriteError;  // fewer characters accepted than handed
    }
    if (files.pending != 0) files.failed = FileOperation::kWrite;
  }
  out.buffer.clear();  // what was not accepted is lost
}

void Put(TextFiles& files, std::string_view text) {
  if (files.pending != 0 || !files.out.open) return;
  files.out.buffer += text;
  if (files.out.buffer.size() >= files.out.capacity) Flush(files);
}

// As Put of a text of `count` blanks.
void PutBlanks(TextFiles& files, std::size_t count) {
  if (files.pending != 0 || !files.out.open) return;
  files.out.buffer.append(count, ' ');
  if (files.out.buffer.size() >= files.out.capacity) Flush(files);
}

void PutRightAligned(TextFiles& files, std::string_view text, int w) {
  if (w > 0 && static_cast<std::size_t>(w) > text.size()) PutBlanks(files, static_cast<std::size_t>(w) - text.size());
  Put(files, text);
}

}  // namespace

void OpenInputFile(TextFiles& files, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    files.pending = OpenErrorCode(errno, false);
    files.failed = FileOperation::kOpenInput;
    files.systemError = errno;
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    files.pending = kAccessDenied;  // a directory is not a readable text file
    files.failed = FileOperation::kOpenInput;
    files.systemError = EISDIR;
    return;
  }
  files.in = InputFile{};
  files.in.open = true;
  files.in.fd = fd;
}

void OpenInputMemory(TextFiles& files, std::string_view bytes) {
  files.in = InputFile{};
  files.in.open = true;
  files.in.data.assign(bytes);
}

void ReadWholeInput(TextFiles& files, std::size_t maxBytes) {
  InputFile& in = files.in;
  if (in.fd < 0) return;
  while (files.pending == 0 && !in.exhausted && in.data.size() <= maxBytes && AppendChunk(files)) {
  }
}

void CreateOutputFile(TextFiles& files, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    files.pending = OpenErrorCode(errno, true);
    files.failed = FileOperation::kCreateOutput;
    files.systemError = errno;
    return;
  }
  files.out.open = true;
  files.out.fd = fd;
  files.out.buffer.clear();
}

void CreateOutputMemory(TextFiles& files, std::string* target) {
  target->clear();
  files.out.open = true;
  files.out.fd = -1;
  files.out.memory = target;
  files.out.buffer.clear();
}

void CloseInput(TextFiles& files) {
  InputFile& in = files.in;
  if (!in.open) return;
  in.open = false;
  if (in.fd >= 0 && ::close(in.fd) != 0 && files.pending == 0) {
    files.pending = errno;
    files.failed = FileOperation::kCloseInput;
    files.systemError = errno;
  }
  in.fd = -1;
}

void CloseOutput(TextFiles& files) {
  OutputFile& out = files.out;
  if (!out.open) return;
  if (files.pending == 0) Flush(files);
  out.open = false;
  if (out.fd >= 0 && ::close(out.fd) != 0 && files.pending == 0) {
    files.pending = WriteErrorCode(errno);
    files.failed = FileOperation::kCloseOutput;
    files.systemError = errno;
  }
  out.fd = -1;
}

void CloseAfterFault(TextFiles& files) {
  int pending = files.pending;
  files.pending = 0;
  CloseInput(files);
  CloseOutput(files);
  files.pending = pending;
}

std::string ReadLineText(TextFiles& files, std::size_t max) {
  std::string text;
  for (int c = Peek(files); c != kEnd && c != '\r' && c != '\n' && text.size() < max; c = Peek(files)) {
    text += static_cast<char>(c);
    Advance(files);
  }
  return text;
}

void SkipLine(TextFiles& files) {
  for (int c = Peek(files); c != kEnd; c = Peek(files)) {
    Advance(files);
    if (c == '\n') return;
    if (c == '\r') {
      if (Peek(files) == '\n') Advance(files);
      return;
    }
  }
}

namespace {

// The next token of at most `max` characters, converted by `parse`; an empty
// or malformed token is an invalid number, and the value is then 0.
template <class Parse>
auto ReadNumber(TextFiles& files, std::size_t max, Parse parse) -> std::remove_reference_t<decltype(*parse(""))> {
  if (files.pending != 0) return 0;
  ++files.numberReads;
  const std::string token = ReadToken(files, max);
  if (files.pending != 0) return 0;
  files.token = token;
  if (files.numberReads <= static_cast<int>(files.valueLines.size())) {
    files.valueLines[static_cast<std::size_t>(files.numberReads - 1)] = files.tokenLine;
  }
  const auto value = parse(token);
  if (token.empty() || !value) {
    files.pending = kInvalidNumber;
    files.failed = FileOperation::kRead;
    return 0;
  }
  return *value;
}

}  // namespace

Real ReadRealValue(TextFiles& files) { return ReadNumber(files, kRealTokenMax, ParseRealToken); }

std::int32_t ReadIntegerValue(TextFiles& files) { return ReadNumber(files, kIntegerTokenMax, ParseIntegerToken); }

void PutTextField(TextFiles& files, std::string_view s, int w) { PutRightAligned(files, s, w); }

void PutCharField(TextFiles& files, char c, int w) { PutRightAligned(files, std::string_view(&c, 1), w); }

void PutIntegerField(TextFiles& files, std::int32_t n, int w) {
  PutRightAligned(files, std::to_string(n), w);
}

void PutRealField(TextFiles& files, Real x, int w, int d) {
  // The text of FormatFixed: by integer where that applies, without a
  // string, and with its blanks in front where they cannot fill the buffer,
  // in one Put (the blanks' own Put would not have emptied it).
  constexpr std::size_t kBlanksMax = 32;
  char field[kBlanksMax + kFixedByIntegerMax];
  char* const end = field + sizeof field;
  const std::size_t length = FormatFixedByIntegerTo(x.v, d, end);
  if (length == 0) {
    PutRightAligned(files, FormatFixedByDigits(x.v, d), w);
    return;
  }
  const std::size_t blanks = w > 0 && static_cast<std::size_t>(w) > length ? static_cast<std::size_t>(w) - length : 0;
  if (blanks > kBlanksMax || files.out.buffer.size() + blanks >= files.out.capacity) {
    PutRightAligned(files, std::string_view(end - length, length), w);
    return;
  }
  char* const start = end - length - blanks;
  std::fill(start, end - length, ' ');
  Put(files, std::string_view(start, blanks + length));
}

void WriteLineEnd(TextFiles& files) { Put(files, "\r\n"); }

}  // namespace cell
