// The shortest decimal form of a double that reads back as exactly that
// double (std::to_chars without a precision), for the companion programs'
// texts: summary cells, labels, messages and written parameter files.
#pragma once

#include <string>

#include "base/number_text.h"

namespace cell {

// The shortest text that reads back as exactly x, for example "0.1",
// "1e-05", "-41.5", "1.7976931348623157e+308"; "0" for either zero; "inf",
// "-inf" and "nan" for the values that are not finite.
std::string ShortestText(double x);

// Appends that text to `out` (no temporary string: for long exports).
void AppendShortestText(std::string& out, double x);

// The digits of that shortest form of a finite, non-zero |x| and the power of
// ten E of the first: |x| = d1.d2d3... * 10^E (0.1 gives "1" and -1).
DecimalDigits ShortestDigits(double x);

}  // namespace cell
