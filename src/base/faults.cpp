/*
 * Throws a fault code together with the place of its check, and turns such a code into words for a
 * message.
 */
#include "base/faults.h"

#include <system_error>

namespace cell {

void RaiseFault(int code, SourceLocation where) { throw Fault{code, where}; }

std::string FaultReason(int code) {
  switch (code) {
    // These names take precedence over system errors of the same number: 5 gives "access denied",
    // not the system's text for EIO.
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kDiskWriteError: return "disk write error";
    case kInvalidNumber: return "invalid numeric format";
    case kDivisionByZero: return "division by zero";
    case kOverflow: return "floating-point overflow";
    case kInvalidOperation: return "invalid floating-point operation";
    default: return std::generic_category().message(code);
  }
}

}  // namespace cell
