// What the companion programs' command-line parsers share: the rules every
// program follows (docs/conventions.md), written once.
#pragma once

#include <getopt.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/plain_number.h"
#include "base/usage_error.h"

namespace cell {

// The option that getopt_long has just refused (returned '?' or ':'), as the
// user wrote it: "--name" for a long option, without any "=VALUE" and
// abbreviated as given ("--out" for --output), "-x" for a short one. Reads
// getopt's optind and optopt, so call it right after the refusal.
std::string RefusedOption(int argc, char* const argv[]);

// getopt_long over a program's arguments from argv[first] on (the words
// after a subcommand, or all of them with `first` 1), argv[0] kept as the
// program's name; getopt's state is reset and its own messages are off:
//   OptionReader options(argc, argv, 1, ":hVo:", kOptions);
//   for (int c; (c = options.Next()) != -1;) switch (c) { ...
//     default: options.Common(c, cl.help, cl.version); }
//   const std::vector<std::string> operands = options.Operands();
class OptionReader {
 public:
  OptionReader(int argc, char* const argv[], int first, const char* shortOptions, const option* longOptions);
  OptionReader(const OptionReader&) = delete;
  OptionReader& operator=(const OptionReader&) = delete;

  // The next option as getopt_long gives it (optarg holds its value); -1
  // after the last.
  int Next();
  // CommonOption on these arguments.
  void Common(int c, bool& help, bool& version) const;
  // The words that are not options, once Next() has given -1.
  std::vector<std::string> Operands() const;
  // Throws UsageError "unexpected argument 'WORD'" for the first operand.
  void RefuseOperands() const;

 private:
  std::vector<char*> args_;  // argv[0], the words read, a null pointer
  int count_;
  const char* shortOptions_;
  const option* longOptions_;
};

// The cases every program's option loop ends with: -h/--help (`c` is 'h')
// and -V/--version ('V') set `help` and `version`; getopt_long's refusals
// (':' for a missing value, anything else for an unknown option) throw
// UsageError naming the option as the user wrote it (RefusedOption).
void CommonOption(int c, bool& help, bool& version, int argc, char* const argv[]);

// One line saying that `text`, the value of `option`, is not a whole number
// from `min` to `max` ("-j needs a whole number from 1 to 4096, not 'x'"),
// or empty when it is one.
std::string WholeNumberProblem(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max);

// What -h/--help and -V/--version print in every companion program, on
// standard output: the usage text, or "PROGRAM (cellbalance) VERSION".
// True when either was asked for (help first); the program then ends with
// status 0.
bool PrintHelpOrVersion(bool help, bool version, std::string_view program, std::string_view usage,
                        std::string_view programVersion);

// The value of `option`, a whole number from `min` to `max`; throws
// UsageError with WholeNumberProblem's line otherwise.
std::uint64_t WholeNumberOption(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max);

// -j N, --jobs N: how many runs (or fits) at a time, from 1 to kMaxJobs in
// every program; throws UsageError otherwise.
inline constexpr std::uint64_t kMaxJobs = 4096;
unsigned JobsOption(std::string_view text);

// A design as every program spells it, KIND:N[:MORE] ("sobol:1024",
// "morris:20:4"): the kind, the whole number N and what follows it (empty
// without a third part). nullopt when there is no ':' or N is not a whole
// number.
struct DesignText {
  std::string kind;
  std::uint64_t count = 0;
  std::string rest;
};
std::optional<DesignText> ParseDesignText(std::string_view text);

// --shard I/N as every program reads it: whole numbers 0 <= I < N; nullopt
// otherwise, and then ShardProblem is the line to show.
struct ShardText {
  std::uint64_t index = 0, count = 1;
};
std::optional<ShardText> ParseShardText(std::string_view text);
std::string ShardProblem(std::string_view text);

// The one line on standard error for an old spelling that still works:
// "cellsens: --method is now --design; the old spelling still works for now".
void NoteOldSpelling(std::string_view program, std::string_view old, std::string_view now);

}  // namespace cell
