// Reading and writing operations on the two text files.
#include "run/text_io.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/number_text.h"

#include "../support/faults.h"

namespace cell {
namespace {

// Opens the given bytes as the input file, so that a test can go straight to the reading calls and
// then inspect the pending fault code in files.
struct Input {
  TextFiles files;
  explicit Input(std::string_view bytes) { OpenInputMemory(files, bytes); }
};

struct LineCase {
  const char* bytes;
  const char* firstLine;
  const char* secondLine;
};

class LineEnds : public ::testing::TestWithParam<LineCase> {};

// ReadLineText stops in front of the line end and SkipLine steps over it; the second read
// therefore starts on the next line. In "title\n\r\nnext" the lone LF ends the title and the CR LF
// after it ends an empty line. Reading past the last line gives empty text and leaves no fault
// pending.
TEST_P(LineEnds, EndLinesAtCrLfLoneCrLoneLfAndTheDataMark) {
  Input in(GetParam().bytes);
  EXPECT_EQ(ReadLineText(in.files, 255), GetParam().firstLine);
  SkipLine(in.files);
  EXPECT_EQ(ReadLineText(in.files, 255), GetParam().secondLine);
  EXPECT_EQ(in.files.pending, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, LineEnds,
                         ::testing::Values(LineCase{"title\r\nnext\r\n", "title", "next"},
                                           LineCase{"title\rnext\r", "title", "next"},
                                           LineCase{"title\nnext\n", "title", "next"},
                                           LineCase{"title\r\rnext", "title", ""},
                                           LineCase{"title\n\r\nnext", "title", ""},
                                           LineCase{"ti\x1Atle\r\nnext", "ti", ""},
                                           LineCase{"title", "title", ""},
                                           LineCase{"", "", ""}));

// 255 of the 300 characters are returned. SkipLine then has to drop the other 45 along with the
// line end, or the number read next would start among the x's.
TEST(ReadLineText, StopsAfterMaxCharactersAndSkipLineTakesTheRest) {
  std::string title(300, 'x');
  Input in(title + "\r\n1.5 ");
  EXPECT_EQ(ReadLineText(in.files, 255), std::string(255, 'x'));
  SkipLine(in.files);
  EXPECT_EQ(ReadRealValue(in.files).v, 1.5);
}

TEST(ReadRealValue, AnyMixOfSeparatorsBetweenTokens) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the 5 would become part of it.
  Input in(" 1\t2\r\n\r\n3\f4\n\x01" "5\x7F-6");  // 0x7F belongs to a token
  for (double expected : {1.0, 2.0, 3.0, 4.0}) EXPECT_EQ(ReadRealValue(in.files).v, expected);
  EXPECT_EQ(ReadRealValue(in.files).v, 0.0);
  EXPECT_EQ(in.files.pending, kInvalidNumber);  // "5\x7F-6" is one token
}

// A token is cut at 64 characters even where no separator stands. The rest is not lost: "25"
// becomes the next number, and neither read raises a fault.
TEST(ReadRealValue, LongRunIsReadAsTokensOfAtMost64Characters) {
  const std::string run64(64, '1');
  Input in(run64 + "25 ");
  EXPECT_EQ(ReadRealValue(in.files).v, std::strtod(run64.c_str(), nullptr));
  EXPECT_EQ(ReadRealValue(in.files).v, 25.0);
  EXPECT_EQ(in.files.pending, 0);
}

// The cut comes between the 1 and the 2 of "12", so the digits arrive as two numbers. With a
// longer limit the first read would give 12.
TEST(ReadIntegerValue, TokensOfAtMost32Characters) {
  Input in(std::string(31, '0') + "12 7");
  EXPECT_EQ(ReadIntegerValue(in.files), 1);  // 31 zeros and the 1
  EXPECT_EQ(ReadIntegerValue(in.files), 2);
  EXPECT_EQ(ReadIntegerValue(in.files), 7);
}

TEST(ReadRealValue, EndOfDataIsAnInvalidNumber) {
  // Four ways to run out: no bytes, separators only, a data mark in front of the digit, and a data
  // mark right behind a number. In the last case the number itself is still read, and the fault
  // comes with the read after it.
  for (const char* bytes : {"", "   \r\n", "\x1A" "5", " 1.5\x1A"}) {
    Input in(bytes);
    if (std::string_view(bytes) == " 1.5\x1A") {
      EXPECT_EQ(ReadRealValue(in.files).v, 1.5);
    }
    EXPECT_EQ(ReadRealValue(in.files).v, 0.0);
    EXPECT_EQ(in.files.pending, kInvalidNumber) << bytes;
  }
}

// A comma is no separator, so "1,5" is one invalid token. It sets the pending code, and until that
// is cleared numbers come back as zero and lines as empty.
TEST(PendingFault, LaterReadsGiveZeroAndConsumeNothing) {
  Input in("1,5 2 3\r\nrest");
  EXPECT_EQ(ReadRealValue(in.files).v, 0.0);
  EXPECT_EQ(in.files.pending, kInvalidNumber);
  EXPECT_EQ(ReadRealValue(in.files).v, 0.0);
  EXPECT_EQ(ReadIntegerValue(in.files), 0);
  EXPECT_EQ(ReadLineText(in.files, 255), "");
  // Clearing the code by hand shows where the input stands: the bad token was consumed, the reads
  // after it took nothing, and 2 is next.
  in.files.pending = 0;
  EXPECT_EQ(ReadRealValue(in.files).v, 2.0);
}

// Reads and writes only record a fault in pending. This call is what turns it into a thrown Fault,
// and it does nothing while pending is 0.
TEST(TestFileFault, StopsWithThePendingCode) {
  TextFiles files;
  EXPECT_NO_THROW(TestFileFault(files));
  files.pending = kInvalidNumber;
  EXPECT_EQ(testing::FaultOf([&] { TestFileFault(files); }), kInvalidNumber);
}

// An output file in memory whose limit plays the part of a full disk: bytes beyond it are not
// accepted. files keeps the address of bytes, so an Output must stay where it was built; a copy
// would go on writing into the original's string.
struct Output {
  std::string bytes;
  TextFiles files;
  explicit Output(std::size_t limit = std::string::npos) {
    CreateOutputMemory(files, &bytes);
    files.out.memoryLimit = limit;
  }
  // Empties the buffer into bytes first, so the returned text is complete up to the limit.
  std::string Close() {
    CloseOutput(files);
    return bytes;
  }
};

// A width is a minimum: "ab" in 5 gets three blanks, while "abcdef" in 3 and 12.0 in 2 come out
// whole. A negative value that rounds to zero keeps its sign, so -0.04 with one decimal is written
// as -0.0.
TEST(WriteFields, RightAlignedNeverTruncatedCrLf) {
  Output out;
  WriteTextField(out.files, "ab", 5);
  WriteTextField(out.files, "abc", 0);
  WriteTextField(out.files, "abcdef", 3);
  WriteCharField(out.files, '0', 0);
  WriteCharField(out.files, 'x', 3);
  WriteIntegerField(out.files, -20, 5);
  WriteIntegerField(out.files, 0, 2);
  WriteIntegerField(out.files, 123456, 5);
  WriteRealField(out.files, -0.04, 6, 1);
  WriteRealField(out.files, 12.0, 2, 1);
  WriteLineEnd(out.files);
  EXPECT_EQ(out.Close(), "   ababcabcdef0  x  -20 0123456  -0.012.0\r\n");
}

// With a capacity of 8, seven characters stay in the buffer, the eighth fills it and sends all of
// them out, and the ninth waits for the close.
TEST(WriteFields, BufferIsEmptiedOnlyWhenFullAndAtClose) {
  Output out;
  out.files.out.capacity = 8;
  WriteTextField(out.files, "1234567", 0);
  EXPECT_EQ(out.bytes, "");
  WriteTextField(out.files, "8", 0);
  EXPECT_EQ(out.bytes, "12345678");
  WriteTextField(out.files, "9", 0);
  EXPECT_EQ(out.Close(), "123456789");
}

// A real field goes out in one piece with its blanks where they alone would
// not empty the buffer; it must empty the buffer where the field as text, its
// blanks and then its digits, empties it, and fail where that fails: the
// same bytes after every field, for every buffer size and output limit.
TEST(WriteFields, RealFieldEmptiesTheBufferWhereItsTextWould) {
  struct Field {
    double x;
    int w, d;
  };
  // The cases include widths of zero and widths smaller than the text. 5e10 in 40 columns has 13
  // characters and 27 blanks, so its blanks alone overfill even the largest buffer of 24.
  const Field fields[] = {{-1.4325, 9, 4}, {0.0, 3, 0}, {163.92, 12, 2}, {-0.004, 1, 2}, {5e10, 40, 1},
                          {1e11, 14, 0},   {2.5, 7, 0}, {-7.0, 2, 11},   {0.5, 0, 1}};
  for (std::size_t capacity = 1; capacity <= 24; ++capacity) {
    for (std::size_t limit : {std::string::npos, std::size_t{0}, std::size_t{7}, std::size_t{30}}) {
      Output real(limit), text(limit);
      real.files.out.capacity = text.files.out.capacity = capacity;
      // All fields go to the same pair of outputs in turn, so each one meets the buffer at the
      // fill its predecessors left.
      for (const Field& f : fields) {
        WriteRealField(real.files, f.x, f.w, f.d);
        WriteTextField(text.files, FormatFixed(f.x, f.d), f.w);
        ASSERT_EQ(real.bytes, text.bytes) << capacity << " " << limit << " " << f.x;
        ASSERT_EQ(real.files.pending, text.files.pending);
        // The bytes already out can agree while the buffers differ. Comparing the buffers too
        // shows a divergence at the field that caused it.
        ASSERT_EQ(real.files.out.buffer, text.files.out.buffer);
      }
      EXPECT_EQ(real.Close(), text.Close());
    }
  }
}

// "abcd" fills the buffer of 4 and goes out. "efgh" fills it again, but only one more byte fits
// under the limit of 5, which sets the fault; "ijkl" is then ignored.
TEST(WriteFields, ShortWriteIsDiskWriteErrorAndLaterWritesDoNothing) {
  Output out(5);
  out.files.out.capacity = 4;
  WriteTextField(out.files, "abcd", 0);
  WriteTextField(out.files, "efgh", 0);
  EXPECT_EQ(out.files.pending, kDiskWriteError);
  WriteTextField(out.files, "ijkl", 0);
  EXPECT_EQ(out.bytes, "abcde");
}

// Four characters fit in the buffer, so the write itself reports nothing. The shortage shows only
// at the close, and for that reason pending has to be looked at after CloseOutput as well.
TEST(WriteFields, FullDiskAtCloseIsReported) {
  Output out(3);
  WriteTextField(out.files, "abcd", 0);
  EXPECT_EQ(out.files.pending, 0);
  CloseOutput(out.files);
  EXPECT_EQ(out.files.pending, kDiskWriteError);
  EXPECT_EQ(out.bytes, "abc");
}

}  // namespace
}  // namespace cell
