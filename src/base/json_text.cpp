/*
 * Forms single JSON strings and numbers as text; putting them together into objects or arrays is
 * left to the caller.
 */
#include "base/json_text.h"

#include <cmath>
#include <cstdio>

#include "base/shortest_text.h"

namespace cell {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, bytes from 0x80 up are negative; without the cast UTF-8 text would
        // be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonNumber(double x) { return std::isfinite(x) ? ShortestText(x) : "null"; }

}  // namespace cell
