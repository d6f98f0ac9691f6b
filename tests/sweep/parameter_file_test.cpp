// Parameter files written for the points of a sweep read back, through the
// simulator's own reader, as exactly the values they were written from.
#include "sweep/parameter_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "base/number_text.h"
#include "base/shortest_text.h"
#include "run/set_up.h"
#include "run/text_io.h"

namespace cell::sweep {
namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct TokenCase {
  double x;
  const char* token;  // expected text, or nullptr when no token exists
};

void PrintTo(const TokenCase& c, std::ostream* os) { *os << ShortestText(c.x); }

class RealTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(RealTokenTest, ReadsBackExactlyWithinTheTokenLimits) {
  const TokenCase& c = GetParam();
  const std::optional<std::string> token = RealToken(c.x);
  if (c.token == nullptr) {
    EXPECT_FALSE(token.has_value()) << *token;
    return;
  }
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(*token, c.token);
  EXPECT_LE(token->size(), 64u);
  const std::optional<double> back = ParseRealToken(*token);
  ASSERT_TRUE(back.has_value()) << *token;
  // The reader has no negative zero: "0" stands for both.
  EXPECT_EQ(Bits(*back), Bits(c.x == 0.0 ? 0.0 : c.x)) << *token;
}

INSTANTIATE_TEST_SUITE_P(
    Values, RealTokenTest,
    ::testing::Values(
        // Ordinary values keep their shortest form; a zero of either sign is "0".
        TokenCase{0.0, "0"}, TokenCase{-0.0, "0"}, TokenCase{140.0, "140"}, TokenCase{-41.5, "-41.5"},
        TokenCase{2e-8, "2e-08"}, TokenCase{1e-4, "1e-04"}, TokenCase{0.1 + 0.2, "0.30000000000000004"},
        TokenCase{1.0 / 3.0, "0.3333333333333333"}, TokenCase{-2.2250738585072014e-8, "-2.2250738585072015e-08"},
        // The exponent limits themselves.
        TokenCase{1e-63, "1e-63"}, TokenCase{9.999999999999999e63, "9.999999999999999e+63"},
        TokenCase{1e63, "1e+63"},
        // Below 1E-63: leading zeros in the mantissa.
        TokenCase{1e-64, ".1e-63"}, TokenCase{-1.5e-70, "-.00000015e-63"},
        TokenCase{1.2345678901234567e-100,
                  ".00000000000000000000000000000000000012345678901234567e-63"},
        TokenCase{1e-122, ".00000000000000000000000000000000000000000000000000000000001e-63"},
        // From 1E64 on: digits in front of e63, zeros where needed.
        TokenCase{1e64, "10e63"}, TokenCase{1.5e64, "15e63"}, TokenCase{1.2345e65, "123.45e63"},
        TokenCase{-1e100, "-10000000000000000000000000000000000000e63"},
        TokenCase{1.25e123, "1250000000000000000000000000000000000000000000000000000000000e63"},
        // Beyond what 64 characters can hold.
        TokenCase{1e-123, nullptr}, TokenCase{1.2345678901234567e-110, nullptr}, TokenCase{1e-300, nullptr},
        TokenCase{std::numeric_limits<double>::denorm_min(), nullptr}, TokenCase{1.25e124, nullptr}, TokenCase{1e126, nullptr},
        TokenCase{std::numeric_limits<double>::max(), nullptr},
        TokenCase{std::numeric_limits<double>::infinity(), nullptr},
        TokenCase{std::numeric_limits<double>::quiet_NaN(), nullptr}));

// Reads a whole parameter file from memory with the simulator's reader.
ModelState ReadBack(const std::string& text) {
  TextFiles files;
  OpenInputMemory(files, text);
  ModelState s;
  ReadParameterFile(s, files);
  return s;
}

TEST(ParameterFileText, EveryValueAndTheTitleReadBackExactly) {
  ParameterSet p;
  p.title = "variant with extremes";
  const double values[kParameterCount] = {140.0,   5.8,         1e-64,    1.2345678901234567e-100, 48.2,
                                          1.0,     0.1 + 0.2,   1e120,    -3.5e-90,                48.0,
                                          0.05,    1.0 / 3.0,   1.5,      0.00382,                 0.0284,
                                          0.003,   0.0227,      1e-05,    -1.25e122, 1e-05,
                                          2e-08,   1e-08,       1e-4,     -32768.0};
  std::copy(std::begin(values), std::end(values), p.values.begin());

  const std::string text = ParameterFileText(p);
  const ModelState s = ReadBack(text);
  EXPECT_EQ(s.titleLine, p.title);
  const ParameterSet back = ParametersOf(s);
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    EXPECT_EQ(Bits(back.values[i]), Bits(p.values[i])) << kParameters[i].name;
  }
  // Seven lines of values between the title and the closing line, CR LF each.
  EXPECT_EQ(text.substr(text.size() - 27), "-32768\r\nend of parameters\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

TEST(ParameterFileText, RefusesValuesWithoutAToken) {
  ParameterSet p;
  p.values[0] = 1e-200;
  EXPECT_THROW(ParameterFileText(p), std::logic_error);
  p.values[0] = 1.0;
  p.values[kHpIndex] = 2.5;
  EXPECT_THROW(ParameterFileText(p), std::logic_error);
}

// A file the reader takes may hold a number no parameter file can hold
// again: the sweeps, studies and fits refuse it by name.
TEST(CheckWritableBase, RefusesAValueThatCannotBeWrittenBack) {
  std::string text = ParameterFileText(Parameters::Example());
  EXPECT_NO_THROW(CheckWritableBase(*ReadParameters(text).parameters));
  const std::size_t beta = text.find("0.039");
  ASSERT_NE(beta, std::string::npos);
  text.replace(beta, 5, std::string(61, '9') + "e63");  // 64 characters, about 1E124
  const ParameterReading reading = ReadParameters(text);
  ASSERT_TRUE(reading.parameters.has_value()) << reading.explanation;
  try {
    CheckWritableBase(*reading.parameters);
    ADD_FAILURE() << "taken";
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "base value of beta cannot be written as a parameter-file number of at most 64 characters");
  }
}

class BaseFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("cellsweep-base-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& bytes) {
    const auto path = dir_ / "base.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::filesystem::path dir_;
};

TEST_F(BaseFile, ReadsTheSimulatorsLayoutAndReportsItsFaults) {
  int fault = 0;
  const auto good = ReadParameterFileAt(
      Write("a title\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5\n"
            "0.00382 0.0284 0.003 0.0227 1e-5 1e-5 1e-5 2e-8 1e-8 1e-4 $14\nend\n"),
      fault);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->title, "a title");
  EXPECT_EQ(good->values[11], 0.039);
  EXPECT_EQ(good->values[kHpIndex], 20.0);

  EXPECT_FALSE(ReadParameterFileAt((dir_ / "missing.txt").string(), fault).has_value());
  EXPECT_EQ(fault, 2);
  EXPECT_FALSE(ReadParameterFileAt(Write("t\n1,5 5.8\n"), fault).has_value());
  EXPECT_EQ(fault, 106);
  EXPECT_FALSE(ReadParameterFileAt(Write("only a title\n"), fault).has_value());
  EXPECT_EQ(fault, 106);
  EXPECT_FALSE(ReadParameterFileAt(dir_.string(), fault).has_value());
  EXPECT_EQ(fault, 5);
}

// A base file read for a sweep is read once: the bytes kept are the whole
// file (also what follows the values, beyond the reader's first chunk),
// the values are read from them, and a fault is the same as without.
TEST_F(BaseFile, ReadOnceGivesTheWholeFileAndItsValues) {
  const std::string file = "a title\r\n140 5.8 116 1.0 48.2 1 38 158 0.5 48 0.05 0.039 1.5\r\n"
                           "0.00382 0.0284 0.003 0.0227 1e-5 1e-5 1e-5 2e-8 1e-8 1e-4 20\r\nend\r\n" +
                           std::string(10000, 'n') + "\r\n";
  std::string bytes;
  const ParameterReading read = ReadParameterFile(Write(file), kBaseFileMaxBytes, {}, &bytes);
  ASSERT_TRUE(read.parameters.has_value()) << read.explanation;
  EXPECT_EQ(bytes, file);
  EXPECT_EQ(read.parameters, ReadParameters(file).parameters);

  const std::string missing = (dir_ / "missing.txt").string();
  for (const std::string& path : {missing, Write("t\n1,5 5.8\n"), dir_.string(), Write(std::string(kBaseFileMaxBytes + 1, ' '))}) {
    SCOPED_TRACE(path);
    std::string none;
    const ParameterReading once = ReadParameterFile(path, kBaseFileMaxBytes, {}, &none);
    const ParameterReading plain = ReadParameterFile(path, kBaseFileMaxBytes);
    EXPECT_FALSE(once.parameters.has_value());
    EXPECT_EQ(once.faultCode, plain.faultCode);
    EXPECT_EQ(once.explanation, plain.explanation);
  }
}

}  // namespace
}  // namespace cell::sweep
