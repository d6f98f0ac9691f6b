/*
 * Decides whether a request may be answered, from its headers, its query and the server's port and
 * token. AccessRefusal is the entry point: it looks at Host, then Origin, then the token
 * RequestToken digs out of the query, the Authorization header or the cookie, and stops at the
 * first failure. The functions keep no state between calls. NewToken makes the secret, and
 * TokenCookieName gives the cookie name that the reading side here and the code setting the cookie
 * must share.
 */
#include "explore/access.h"

#include <cstdint>
#include <random>

#include "base/printable.h"

namespace cell::explore {

namespace {

// Folds only A to Z, byte by byte, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Equal texts, in a time that depends only on the lengths.
bool SameSecret(std::string_view a, std::string_view b) {
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  // Differences pile up in one byte with no early exit, which keeps the position of the first
  // mismatch out of the timing. Unequal lengths have already set the byte, so comparing just the
  // shorter length still yields false.
  for (std::size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// A header's text for a message: printable and not too long.
std::string Shown(std::string_view text) {
  // The limit counts bytes of the raw text, cut before Printable runs: 81 bytes give the first 80
  // and the dots.
  const std::string printable = Printable(text.substr(0, 80));
  return text.size() > 80 ? printable + "..." : printable;
}

// The value of cookie `name` in a Cookie header ("a=1; b=2"), "" if absent.
std::string CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    std::string_view pair = header.substr(0, end);
    // With "a=1; b=2" the first round takes "a=1" and leaves " b=2", hence the stripping of
    // leading spaces. The first matching name wins, and a value may itself contain '='.
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return std::string(pair.substr(equals + 1));
    }
  }
  return "";
}

}  // namespace

// The first match wins. The pointer refers into the request, so it must not outlive it.
const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return &value;
  }
  return nullptr;
}

const std::string* HttpRequest::Query(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string NewToken() {
  std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    // Each draw gives eight digits, lowest four bits first: 0x1234ABCD becomes "dcba4321".
    std::uint32_t bits = source();
    for (int j = 0; j < 8; ++j, bits >>= 4) token += kHex[bits & 0xF];
  }
  return token;
}

std::string TokenCookieName(int port) { return "cellexplore-" + std::to_string(port); }

std::string RequestToken(const HttpRequest& request, int port) {
  // A token in the query wins even when it is empty or wrong; the other places are then not tried.
  // An Authorization header of another scheme does fall through to the cookie.
  if (const std::string* token = request.Query("token")) return *token;
  if (const std::string* authorization = request.Header("Authorization")) {
    constexpr std::string_view kBearer = "Bearer ";
    if (authorization->starts_with(kBearer)) return authorization->substr(kBearer.size());
  }
  if (const std::string* cookie = request.Header("Cookie")) return CookieValue(*cookie, TokenCookieName(port));
  return "";
}

std::optional<HttpResponse> AccessRefusal(const HttpRequest& request, const Access& access) {
  const std::string port = std::to_string(access.port);
  const std::string* host = request.Header("Host");
  if (host == nullptr) return ErrorResponse(403, "a request needs a Host header (127.0.0.1:" + port + ")");
  if (!(*host == "127.0.0.1:" + port || EqualNoCase(*host, "localhost:" + port))) {
    return ErrorResponse(403, "the Host header \"" + Shown(*host) + "\" is not this server's address 127.0.0.1:" +
                                  port + " or localhost:" + port);
  }
  // A missing Origin passes, as plain navigation and non-browser clients may send none; the token
  // is still required. The text "null" is refused like any foreign origin.
  if (const std::string* origin = request.Header("Origin")) {
    if (!(*origin == "http://127.0.0.1:" + port || EqualNoCase(*origin, "http://localhost:" + port))) {
      return ErrorResponse(403, "requests from the page \"" + Shown(*origin) +
                                    "\" are refused: only this server's own page may call it");
    }
  }
  const std::string token = RequestToken(request, access.port);
  // Must come before the comparison: SameSecret holds two empty texts equal, so an unset
  // access.token would otherwise admit requests without a token.
  if (token.empty()) {
    return ErrorResponse(401, "the request carries no token: open the address with ?token= that cellexplore printed");
  }
  if (!SameSecret(token, access.token)) {
    return ErrorResponse(401, "the token is not this server's: open the address with ?token= that cellexplore printed");
  }
  return std::nullopt;
}

}  // namespace cell::explore
