// Text safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace cell {

// `text` with every byte that would not print as itself on a terminal
// written as \xNN: control characters (also tab, CR and LF), DEL, and bytes
// that are not part of a well-formed UTF-8 character. A backslash stays as it
// is; well-formed UTF-8 (a file name with umlauts) passes unchanged.
std::string Printable(std::string_view text);

}  // namespace cell
