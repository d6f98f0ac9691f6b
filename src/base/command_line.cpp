/*
 * Holds the shared parts of command-line parsing: a wrapper around getopt_long, checks for whole
 * numbers, and parsers for design and shard texts. OptionReader copies the argument pointers, Next
 * walks the options, Common handles the cases a program leaves over, and the operands are read
 * once Next has given -1. Bad option values and unknown options end as a UsageError whose text is
 * ready to show, while the two text parsers return nullopt and leave the message to the caller.
 * getopt's state is global to the process, so only one reader can be in use at a time.
 */
#include "base/command_line.h"

#include <algorithm>
#include <cstdio>

namespace cell {

std::string RefusedOption(int argc, char* const argv[]) {
  // A refused long option, or a short option at the end of its group, has
  // been stepped over; an unknown short option inside a group ("-xh") has
  // not, and then the word before it is not the option's.
  const int at = std::min(optind, argc) - 1;
  // Index 0 is the program's name and never the refused option.
  const std::string given = at >= 1 ? argv[at] : "";
  // "--output=x" gives "--output"; without '=' the search yields npos and the whole word is kept.
  if (given.rfind("--", 0) == 0) return given.substr(0, given.find('='));
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return given;
}

OptionReader::OptionReader(int argc, char* const argv[], int first, const char* shortOptions, const option* longOptions)
    : shortOptions_(shortOptions), longOptions_(longOptions) {
  args_.push_back(argv[0]);
  // Starting at 1 or later keeps argv[0] from being copied twice. With `first` 2, the words "prog
  // run -o x" become "prog -o x" and `count_` is 3.
  for (int i = std::max(first, 1); i < argc; ++i) args_.push_back(argv[i]);
  count_ = static_cast<int>(args_.size());
  // Added after `count_` is taken, so the terminator is not counted as an argument.
  args_.push_back(nullptr);
  optind = 0;  // full reinitialisation of getopt's state (glibc)
  opterr = 0;
}

// getopt_long may reorder the pointers to bring operands to the end; it does so in this copy, and
// the caller's argv keeps its order.
int OptionReader::Next() { return getopt_long(count_, args_.data(), shortOptions_, longOptions_, nullptr); }

// `optind` counts positions in `args_`, so a refused option has to be looked up there and not in
// the original argv.
void OptionReader::Common(int c, bool& help, bool& version) const { CommonOption(c, help, version, count_, args_.data()); }

std::vector<std::string> OptionReader::Operands() const {
  // Meaningful only after the last option, when `optind` stands at the first operand.
  return std::vector<std::string>(args_.begin() + std::min(optind, count_), args_.begin() + count_);
}

void OptionReader::RefuseOperands() const {
  if (optind < count_) throw UsageError("unexpected argument '" + std::string(args_[static_cast<std::size_t>(optind)]) + "'");
}

void CommonOption(int c, bool& help, bool& version, int argc, char* const argv[]) {
  if (c == 'h') {
    help = true;
  } else if (c == 'V') {
    version = true;
  } else if (c == ':') {
    // getopt_long returns ':' only when the short option string starts with a colon; otherwise a
    // missing value arrives as '?' and is reported as unknown.
    throw UsageError("option " + RefusedOption(argc, argv) + " needs a value");
  } else {
    throw UsageError("unknown option " + RefusedOption(argc, argv));
  }
}

std::string WholeNumberProblem(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max) {
  const std::optional<std::uint64_t> n = ParseWholeNumber(text);
  if (n && *n >= min && *n <= max) return "";
  // A maximum of UINT64_MAX stands for no upper limit, so the message names only the lower one.
  const std::string range = max == UINT64_MAX ? "of at least " + std::to_string(min)
                                              : "from " + std::to_string(min) + " to " + std::to_string(max);
  // At most 60 characters of the value, so that a stray paste stays one line.
  std::string shown(text.substr(0, 60));
  if (text.size() > 60) shown += "...";
  return std::string(option) + " needs a whole number " + range + ", not '" + shown + "'";
}

bool PrintHelpOrVersion(bool help, bool version, std::string_view program, std::string_view usage,
                        std::string_view programVersion) {
  if (help) {
    // Written by length, since a string_view need not end in a null character; the precisions in
    // the printf below serve the same purpose.
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  } else if (version) {
    std::printf("%.*s (cellbalance) %.*s\n", static_cast<int>(program.size()), program.data(),
                static_cast<int>(programVersion.size()), programVersion.data());
  }
  return help || version;
}

std::uint64_t WholeNumberOption(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max) {
  const std::string problem = WholeNumberProblem(option, text, min, max);
  if (!problem.empty()) throw UsageError(problem);
  // The empty problem text has already shown that this parse succeeds.
  return *ParseWholeNumber(text);
}

// The range check comes first, so the narrowing cast cannot lose anything.
unsigned JobsOption(std::string_view text) { return static_cast<unsigned>(WholeNumberOption("-j", text, 1, kMaxJobs)); }

std::optional<DesignText> ParseDesignText(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view after = text.substr(colon + 1);
  const std::size_t second = after.find(':');
  // "morris:20:4" splits into "morris", 20 and "4". Without a second colon `second` is npos, and
  // substr takes everything after the first.
  const std::optional<std::uint64_t> count = ParseWholeNumber(after.substr(0, second));
  if (!count) return std::nullopt;
  return DesignText{std::string(text.substr(0, colon)), *count,
                    second == std::string_view::npos ? "" : std::string(after.substr(second + 1))};
}

std::optional<ShardText> ParseShardText(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> i = ParseWholeNumber(text.substr(0, slash));
  const std::optional<std::uint64_t> n = ParseWholeNumber(text.substr(slash + 1));
  // With N = 4 the indices 0 to 3 pass and "4/4" is refused.
  if (!i || !n || *n < 1 || *i >= *n) return std::nullopt;
  return ShardText{*i, *n};
}

// ParseShardText returns nullopt for "slurm", which has no slash, so a caller that accepts the
// word must test for it first.
std::string ShardProblem(std::string_view text) {
  return "--shard needs I/N with whole numbers 0 <= I < N, or slurm, not '" + std::string(text.substr(0, 60)) +
         (text.size() > 60 ? "...'" : "'");
}

void NoteOldSpelling(std::string_view program, std::string_view old, std::string_view now) {
  std::fprintf(stderr, "%.*s: %.*s is now %.*s; the old spelling still works for now\n", static_cast<int>(program.size()),
               program.data(), static_cast<int>(old.size()), old.data(), static_cast<int>(now.size()), now.data());
}

}  // namespace cell
