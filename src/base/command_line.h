// What the companion programs' command-line parsers share: the rules every
// program follows (docs/conventions.md), written once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cell {

// The option that getopt_long has just refused (returned '?' or ':'), as the
// user wrote it: "--name" for a long option, without any "=VALUE" and
// abbreviated as given ("--out" for --output), "-x" for a short one. Reads
// getopt's optind and optopt, so call it right after the refusal.
std::string RefusedOption(int argc, char* const argv[]);

// A whole number as every program reads one: decimal digits with an
// optional leading '+', nothing else, at most 2^64 - 1; nullopt otherwise.
std::optional<std::uint64_t> ParseWholeNumber(std::string_view text);

// One line saying that `text`, the value of `option`, is not a whole number
// from `min` to `max` ("-j needs a whole number from 1 to 4096, not 'x'"),
// or empty when it is one.
std::string WholeNumberProblem(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max);

// The value of `option`, a whole number from `min` to `max`; throws Error
// (the program's usage error) with WholeNumberProblem's line otherwise.
template <class Error>
std::uint64_t WholeNumberOption(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max) {
  const std::string problem = WholeNumberProblem(option, text, min, max);
  if (!problem.empty()) throw Error(problem);
  return *ParseWholeNumber(text);
}

// -j N, --jobs N: how many runs (or fits) at a time, from 1 to kMaxJobs in
// every program.
inline constexpr std::uint64_t kMaxJobs = 4096;
template <class Error>
unsigned JobsOption(std::string_view text) {
  return static_cast<unsigned>(WholeNumberOption<Error>("-j", text, 1, kMaxJobs));
}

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
