/*
 * Checks the JSON reader ParseJson together with the writers AppendJsonNumber and
 * AppendJsonString. The reader is first tried on one document that mixes the value kinds, then on
 * texts it must refuse with a JsonError. The last two tests close the circle: what a writer
 * appends is parsed again and must equal the value it was made from.
 */
#include "explore/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "support/errors.h"

namespace cell::explore {
namespace {

TEST(Json, ReadsValuesAndKeepsMemberOrder) {
  const JsonValue v = ParseJson(R"( {"b": [1, -0.5e3, true, false, null], "a": {"s": "x\"\\\/\n\u00e9\ud83d\ude00"}} )");
  ASSERT_EQ(v.kind, JsonValue::Kind::kObject);
  ASSERT_EQ(v.object.size(), 2u);
  EXPECT_EQ(v.object[0].first, "b");
  const JsonValue& b = *v.Find("b");
  ASSERT_EQ(b.array.size(), 5u);
  EXPECT_EQ(b.array[1].number, -500.0);
  EXPECT_TRUE(b.array[2].boolean);
  EXPECT_EQ(b.array[3].kind, JsonValue::Kind::kBool);
  EXPECT_EQ(b.array[4].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(v.Find("a")->Find("s")->string, "x\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v.Find("c"), nullptr);
}

TEST(Json, RefusesWhatIsNotJson) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {"", "ends where a value"},
      {"{\"a\":1,}", "member name"},
      {"[1 2]", "',' or ']'"},
      {"{\"a\":1}x", "more text"},
      {"{\"a\":1,\"a\":2}", "given twice"},
      {"01", "leading zero"},
      {"1.", "after its point"},
      {"1e", "exponent"},
      {"+1", "expected a value"},
      {"NaN", "expected a value"},
      {"Infinity", "expected a value"},
      {"1e400", "beyond the range"},
      {"-1e400", "beyond the range"},
      {"1e-400", "beyond the range"},
      {"\"a\tb\"", "control character"},
      {"\"\\x\"", "unknown escape"},
      {"\"\\ud800\"", "lone surrogate"},
      {"\"\\udc00\"", "lone surrogate"},
      {"\"abc", "not closed"},
      {"tru", "unknown word"},
      {"[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]", "nested more than 16"},
  };
  for (const Case& c : cases) {
    const std::string message = cell::testing::ErrorMessage<JsonError>([&] { ParseJson(c.text); });
    EXPECT_NE(message.find(c.why), std::string::npos) << c.text << ": " << message;
  }
  // One level less than the last refused case, so the limit is pinned from both sides.
  EXPECT_NO_THROW(ParseJson("[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]"));  // 16 deep
}

// What the server writes, the reader (and a browser's JSON.parse, which
// reads the same shortest text) reads back as the very same double.
TEST(Json, NumbersRoundTripBitForBit) {
  const double values[] = {0.1, -41.52345678901234, 1e-5, 5e-324, 2.2250738585072014e-308,
                           std::numeric_limits<double>::max(), -0.0, 123456789012345680.0, 1.0 / 3.0};
  for (const double x : values) {
    std::string text;
    AppendJsonNumber(text, x);
    const double back = ParseJson(text).number;
    // Bit patterns are compared because == holds for 0.0 and -0.0 and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(x)) << text;
  }
  std::string text;
  // JSON has no number for infinity or NaN, so each is written as null; the second call appends to
  // the first one's text.
  AppendJsonNumber(text, std::numeric_limits<double>::infinity());
  AppendJsonNumber(text, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(text, "nullnull");
}

TEST(Json, StringsWrittenAreReadBack) {
  // The space after \x07 ends the hex escape, which would otherwise swallow the d and e of "del".
  const std::string text = std::string("quote \" backslash \\ tab \t line\r\n bell \x07 del \x7f umlaut \xc3\xbc");
  std::string json;
  AppendJsonString(json, text);
  EXPECT_EQ(json.find('\t'), std::string::npos);
  EXPECT_EQ(ParseJson(json).string, text);
}

}  // namespace
}  // namespace cell::explore
