/*
 * Turns request text into a tree of JsonValue and writes strings and numbers back out as JSON.
 * ParseJson builds a Reader for one call. Its functions share a single position in the text and
 * call one another as the grammar nests, each leaving the position just past what it consumed. The
 * first error throws JsonError with that position, so no partial tree reaches the caller. The two
 * Append functions stand apart from the reader and only add to the end of the caller's string.
 */
#include "explore/json.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/shortest_text.h"

namespace cell::explore {

// A linear search in written order. The reader refuses repeated names, so in a parsed object the
// first match is the only one. For other kinds the member list is empty and the search falls
// through to nullptr. The pointer leads into this value and lasts only as long as its object
// vector is unchanged.
const JsonValue* JsonValue::Find(std::string_view name) const {
  for (const auto& [key, value] : object) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string_view JsonKindName(JsonValue::Kind kind) {
  switch (kind) {
    case JsonValue::Kind::kNull: return "null";
    case JsonValue::Kind::kBool: return "true or false";
    case JsonValue::Kind::kNumber: return "a number";
    case JsonValue::Kind::kString: return "a string";
    case JsonValue::Kind::kArray: return "an array";
    case JsonValue::Kind::kObject: return "an object";
  }
  return "a value";
}

namespace {

// A recursive-descent reader over the text, one function per production.
class Reader {
 public:
  Reader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  JsonValue Document() {
    SkipSpace();
    JsonValue value = Value(0);
    SkipSpace();
    if (pos_ != text_.size()) Fail("more text after the value");
    return value;
  }

 private:
  // The message reports pos_ as it stands, so callers that have already read past the offending
  // byte move pos_ back before calling.
  [[noreturn]] void Fail(const std::string& what) const {
    throw JsonError("not JSON at byte " + std::to_string(pos_) + ": " + what);
  }
  void SkipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c, const char* what) {
    SkipSpace();
    if (!Take(c)) Fail(std::string("expected ") + what);
  }
  // substr stops at the end of the text, so a cut-off word such as "tru" compares unequal instead
  // of reading beyond it. What follows the word is left to the caller: "nullx" passes here and
  // fails on the x.
  void Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) Fail("unknown word");
    pos_ += word.size();
  }

  // Expects white space to be skipped already. depth counts the arrays and objects around this
  // value, so a bracket opens level depth + 1. Whatever starts no other kind goes to Number, which
  // reports "expected a value" for a stray character.
  JsonValue Value(int depth) {
    if (pos_ == text_.size()) Fail("the text ends where a value should be");
    JsonValue value;
    switch (text_[pos_]) {
      case '{': return Object(depth + 1);
      case '[': return Array(depth + 1);
      case '"':
        value.kind = JsonValue::Kind::kString;
        value.string = String();
        return value;
      case 't': Word("true"); value.kind = JsonValue::Kind::kBool; value.boolean = true; return value;
      case 'f': Word("false"); value.kind = JsonValue::Kind::kBool; return value;
      case 'n': Word("null"); return value;
      default:
        value.kind = JsonValue::Kind::kNumber;
        value.number = Number();
        return value;
    }
  }

  // Runs before any content is read, which bounds the recursion and so the stack. With a limit of
  // 16 the outermost bracket is level 1 and a seventeenth nested one is refused.
  void CheckDepth(int depth) const {
    if (depth > maxDepth_) Fail("nested more than " + std::to_string(maxDepth_) + " deep");
  }

  JsonValue Object(int depth) {
    CheckDepth(depth);
    ++pos_;  // {
    JsonValue value;
    value.kind = JsonValue::Kind::kObject;
    SkipSpace();
    if (Take('}')) return value;
    do {
      SkipSpace();
      // Also catches a trailing comma: after {"a":1, the loop comes back here and finds } where a
      // quote must be.
      if (pos_ == text_.size() || text_[pos_] != '"') Fail("expected a member name in quotes");
      std::string name = String();
      if (value.Find(name) != nullptr) Fail("the name \"" + name + "\" is given twice");
      Expect(':', "':' after a member name");
      SkipSpace();
      JsonValue member = Value(depth);
      value.object.emplace_back(std::move(name), std::move(member));
      SkipSpace();
    } while (Take(','));
    if (!Take('}')) Fail("expected ',' or '}' in an object");
    return value;
  }

  JsonValue Array(int depth) {
    CheckDepth(depth);
    ++pos_;  // [
    JsonValue value;
    value.kind = JsonValue::Kind::kArray;
    SkipSpace();
    if (Take(']')) return value;
    do {
      SkipSpace();
      value.array.push_back(Value(depth));
      SkipSpace();
    } while (Take(','));
    if (!Take(']')) Fail("expected ',' or ']' in an array");
    return value;
  }

  unsigned Hex4() {
    // pos_ never passes text_.size(), so the unsigned subtraction cannot wrap. The check also
    // keeps the four-byte range below inside the text.
    if (text_.size() - pos_ < 4) Fail("a \\u escape needs four hexadecimal digits");
    unsigned code = 0;
    const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
    // from_chars stops at the first character that is not a hexadecimal digit and still reports
    // success, so the end pointer has to be compared too: "12G4" would otherwise read as 0x12.
    if (error != std::errc() || end != text_.data() + pos_ + 4) Fail("a \\u escape needs four hexadecimal digits");
    pos_ += 4;
    return code;
  }

  // Writes one code point in one to four bytes, the lead byte holding the top bits and each
  // further byte six more. For example 0x20AC takes the three-byte branch and becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::string String() {
    ++pos_;  // "
    std::string out;
    while (true) {
      if (pos_ == text_.size()) Fail("a string is not closed");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
      // taken for control characters. They are copied through unchanged instead.
      if (static_cast<unsigned char>(c) < 0x20) {
        --pos_;
        Fail("a control character inside a string");
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ == text_.size()) Fail("a string is not closed");
      switch (const char e = text_[pos_++]) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code < 0xDC00) {
            if (!(Take('\\') && Take('u'))) Fail("a lone surrogate in a \\u escape");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("a lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            Fail("a lone surrogate in a \\u escape");
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          --pos_;
          Fail("an unknown escape in a string");
      }
    }
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  double Number() {
    const std::size_t start = pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    Take('-');
    // A leading 0 must be the whole integer part, so 0.5 passes and 05 is refused. Any other start
    // needs at least one digit, which also rejects a bare minus sign.
    if (Take('0')) {
      if (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') Fail("a number with a leading zero");
    } else if (digits() == 0) {
      Fail("expected a value");
    }
    if (Take('.') && digits() == 0) Fail("a number needs digits after its point");
    // The "|| true" makes the sign optional while still consuming one that is there. The digits
    // are then required, so 1e5 and 1e+5 pass and 1e fails.
    if ((Take('e') || Take('E')) && (Take('+') || Take('-') || true) && digits() == 0) {
      Fail("a number needs digits in its exponent");
    }
    double x = 0.0;
    // The grammar has been checked by now, so words that from_chars would accept, such as inf or
    // nan, never get here.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + pos_, x);
    // Beyond the doubles either way: above 1.8e308 or, not 0, below 4.9e-324.
    if (error != std::errc() || end != text_.data() + pos_) {
      // Points the message at the first byte of the number rather than the byte after it.
      pos_ = start;
      Fail("a number beyond the range of doubles");
    }
    return x;
  }

  std::string_view text_;
  int maxDepth_;
  std::size_t pos_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text, int maxDepth) { return Reader(text, maxDepth).Document(); }

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double x) {
  // JSON has no notation for infinities or NaN, so a reader of the answer must expect null
  // wherever a number may stand.
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  if (x == 0.0 && std::signbit(x)) {
    out += "-0";  // JSON keeps the sign of a zero; the shortest text does not
    return;
  }
  AppendShortestText(out, x);
}

}  // namespace cell::explore
