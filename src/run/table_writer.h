// The time-course table of resp.txt.
#pragma once

#include "model/model_state.h"
#include "run/text_io.h"

namespace cell {

// The header line (115 characters) and an empty line.
void WriteTableHeader(TextFiles& files);

// Writes the record line of the state: t:6:0, U*26.7:6:1, na:7:1, k:7:1, l:10:3, cl:7:1, VA*1000:7:2, the
// four electrochemical potential differences :7:1 (or the mark "0"), and the
// four rates :10:5. A potential column is the mark "0" when its external
// concentration is 0 or the quotient external/internal is not positive; an
// overflow of that quotient stops the run with 205.
void WriteRecord(const ModelState& s, TextFiles& files);

// The three lines of a potential search that reached the scan's range
// limit: the scan's two (with the last interval examined, s.unach and
// s.ukon, :8:3) and the driver's.
void WriteRangeLimit(const ModelState& s, TextFiles& files);

}  // namespace cell
