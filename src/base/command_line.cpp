#include "base/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace cell {

std::string RefusedOption(int argc, char* const argv[]) {
  // A refused long option, or a short option at the end of its group, has
  // been stepped over; an unknown short option inside a group ("-xh") has
  // not, and then the word before it is not the option's.
  const int at = std::min(optind, argc) - 1;
  const std::string given = at >= 1 ? argv[at] : "";
  if (given.rfind("--", 0) == 0) return given.substr(0, given.find('='));
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return given;
}

std::optional<std::uint64_t> ParseWholeNumber(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string WholeNumberProblem(std::string_view option, std::string_view text, std::uint64_t min, std::uint64_t max) {
  const std::optional<std::uint64_t> n = ParseWholeNumber(text);
  if (n && *n >= min && *n <= max) return "";
  const std::string range = max == UINT64_MAX ? "of at least " + std::to_string(min)
                                              : "from " + std::to_string(min) + " to " + std::to_string(max);
  // At most 60 characters of the value, so that a stray paste stays one line.
  std::string shown(text.substr(0, 60));
  if (text.size() > 60) shown += "...";
  return std::string(option) + " needs a whole number " + range + ", not '" + shown + "'";
}

std::optional<DesignText> ParseDesignText(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view after = text.substr(colon + 1);
  const std::size_t second = after.find(':');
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
  if (!i || !n || *n < 1 || *i >= *n) return std::nullopt;
  return ShardText{*i, *n};
}

std::string ShardProblem(std::string_view text) {
  return "--shard needs I/N with whole numbers 0 <= I < N, or slurm, not '" + std::string(text.substr(0, 60)) +
         (text.size() > 60 ? "...'" : "'");
}

void NoteOldSpelling(std::string_view program, std::string_view old, std::string_view now) {
  std::fprintf(stderr, "%.*s: %.*s is now %.*s; the old spelling still works for now\n", static_cast<int>(program.size()),
               program.data(), static_cast<int>(old.size()), old.data(), static_cast<int>(now.size()), now.data());
}

}  // namespace cell
