// The JSON that cellexplore reads and writes: a strict reader for request
// bodies (RFC 8259, nothing more) and the pieces its answers are made of.
// Numbers go out as their shortest round-trip text, so a client that reads
// them as doubles gets the run's values bit for bit.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cell::explore {

// A JSON value as read. Objects keep their members in the order written;
// a name given twice is refused by the reader.
struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0.0;
  std::string string;
  std::vector<JsonValue> array;
  std::vector<std::pair<std::string, JsonValue>> object;

  // The member `name` of an object, nullptr when absent (or not an object).
  const JsonValue* Find(std::string_view name) const;
};

// Text that is not JSON, or JSON nested deeper than the reader allows, in
// plain words with the byte offset ("not JSON at byte 12: ...").
class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads `text` as exactly one JSON value (white space around it allowed).
// Arrays and objects may nest `maxDepth` deep. A number reads as the double
// nearest its decimal value; one beyond the doubles' range (also a tiny
// one that would read as 0) is refused, as
// are lone surrogates in \u escapes and control characters in strings.
JsonValue ParseJson(std::string_view text, int maxDepth = 16);

// "kind" as a word for messages: "null", "true or false", "a number", ...
std::string_view JsonKindName(JsonValue::Kind kind);

// Appends `text` as a JSON string (quotes, escapes for ", \ and controls).
void AppendJsonString(std::string& out, std::string_view text);
// Appends x as its shortest round-trip text (-0 for a negative zero), or
// null when x is not finite.
void AppendJsonNumber(std::string& out, double x);

}  // namespace cell::explore
