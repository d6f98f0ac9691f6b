// The explanation of a fault stop: one line in plain words beside the
// console line, for the person who has to fix datap.txt or the disk.
#pragma once

#include <string>
#include <string_view>

#include "base/faults.h"
#include "model/parameters.h"
#include "run/run_state.h"

namespace cell {

// What a fault stop says, in words, about `fault` of `run` in `place`:
// - an invalid number (106): the line of datap.txt, the value's number and
//   parameter name, the token as read and what is wrong with it
//   ("datap.txt line 6: value 12 (beta): \"0,039\" is not a number (a
//   decimal comma?)"), or that the value is missing;
// - a file fault: the operation, the file, the directory and the system's
//   message ("cannot open datap.txt in /runs/a: No such file or directory");
// - an arithmetic fault (200, 205, 207): the fault, the quantity being
//   computed (from the source file that detected it, FaultQuantity) and
//   when: at set-up, for the initial state, in step s of record r, while
//   writing record r, or in the closing report.
// Bytes of datap.txt that would not print are escaped. No line end.
std::string ExplainFault(const Fault& fault, const RunState& run, const RunPlace& place);

// The quantity computed in a source file that detects arithmetic faults
// (one of FaultSourceFiles), in words; empty for a file that computes none.
std::string_view FaultQuantity(std::string_view sourceFile);

}  // namespace cell
