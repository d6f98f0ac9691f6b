#include "base/quoted_token.h"

#include "base/printable.h"

namespace cell {

std::string QuotedToken(std::string_view token) {
  if (token.size() <= kQuotedTokenLimit) return "'" + Printable(token) + "'";
  // Cut before a UTF-8 continuation byte would split a character: at most
  // three bytes back.
  std::size_t cut = kQuotedTokenLimit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80; ++back) --cut;
  return "'" + Printable(token.substr(0, cut)) + "...' (" + std::to_string(token.size()) + " bytes)";
}

}  // namespace cell
