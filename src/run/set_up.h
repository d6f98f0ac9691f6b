// Run set-up: the two files, the parameters and the initial state.
#pragma once

#include "run/run_state.h"

namespace cell {

// Opens datap.txt and creates resp.txt (in that order), reads the title and
// the 24 values into the record, sets the initial concentrations (times kv),
// A = 1, AV and VA, and writes "BAD INITIAL DATA" when na, k, cl, l or VA is
// not positive. Stops the run on a file fault, an invalid or missing number
// (106) and AV = 0 (200).
void SetUpRun(RunState& run, const RunPlace& place);

// What SetUpRun does once the parameters are in the record: the initial
// concentrations, A, AV, VA and the BAD INITIAL DATA line (to the output,
// if one is open); false when the data are bad. Stops the run with 200 for
// AV = 0.
bool SetUpInitialState(RunState& run);

// Opens datap.txt and creates resp.txt in `place`, as SetUpRun does first;
// stops the run on a file fault.
void OpenRunFiles(TextFiles& files, const RunPlace& place);

// What SetUpRun does before the initial state: OpenRunFiles, then the
// parameter file read into the record (ReadParameterFile).
void ReadRunFiles(RunState& run, const RunPlace& place);

// Reads a parameter file from the open input of `files` exactly as SetUpRun
// does: the title (at most 255 characters stored) and the rest of its line,
// the 24 values and the rest of hp's line, then one more line. Fills only
// titleLine, the 23 real parameters and hp. Stops with a file fault or 106
// (an invalid or missing value, or hp outside -32768..32767).
void ReadParameterFile(ModelState& s, TextFiles& files);

}  // namespace cell
