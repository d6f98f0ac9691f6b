// RFC 4180 text: comma-separated fields, a field in double quotes (inner
// quotes doubled) when it holds a comma, a quote, CR or LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cell {

// One field, quoted when needed.
std::string CsvField(std::string_view text);

// Splits CSV text into rows of fields: quoted fields, doubled quotes, rows
// ending in CR LF, LF or the end of the text. An empty last line is not a
// row; an empty line elsewhere is a row of one empty field.
std::vector<std::vector<std::string>> SplitCsvRows(std::string_view text);

}  // namespace cell
