// A token of an input, quoted for a one-line message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cell {

// How much of a token a message shows.
inline constexpr std::size_t kQuotedTokenLimit = 60;

// `token` in single quotes, its bytes made printable (Printable: control
// characters, NUL and bytes that are not UTF-8 as \xNN). A token longer
// than kQuotedTokenLimit bytes shows its first kQuotedTokenLimit bytes,
// then "..." and its length: 'aaaaaa...' (100000000 bytes). The result is
// at most about 4 x kQuotedTokenLimit + 30 bytes, whatever the input.
std::string QuotedToken(std::string_view token);

}  // namespace cell
