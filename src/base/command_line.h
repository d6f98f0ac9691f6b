// What the companion programs' command-line parsers share.
#pragma once

#include <string>

namespace cell {

// The option that getopt_long has just refused (returned '?' or ':'), as the
// user wrote it: "--name" for a long option, without any "=VALUE" and
// abbreviated as given ("--out" for --output), "-x" for a short one. Reads
// getopt's optind and optopt, so call it right after the refusal.
std::string RefusedOption(int argc, char* const argv[]);

}  // namespace cell
