// The texts that choose a study: the method ("sobol:N", "morris:R[:LEVELS]")
// and the factor ranges ("NAME=FROM:TO[:log]", "all=FACTOR"), read from the
// command line and written to, and read back from, the sweep database.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/usage_error.h"
#include "model/parameters.h"
#include "sens/study.h"

namespace cell::sens {

// The largest study accepted, in runs (as for sweeps).
inline constexpr std::uint64_t kMaxRuns = 100'000'000;

// Sets study.method, .size and .levels from "sobol:N" (N >= kMinSobolSamples)
// or "morris:R" / "morris:R:LEVELS" (R >= kMinMorrisTrajectories, LEVELS even,
// >= 2, at most 100; default 4). Throws UsageError.
void ParseMethod(std::string_view text, Study& study);

// The method text of a study, as ParseMethod reads it.
std::string MethodText(const Study& study);

// "FROM:TO" or "FROM:TO:log" for factor `name`: FROM < TO, both finite; on a
// log scale both > 0. Throws UsageError naming the option.
FactorRange ParseRangeSpec(std::string_view name, std::string_view spec);

// The spec text of a range, with the shortest numbers that read back
// exactly.
std::string RangeSpecText(const FactorRange& range);

// The factors of the --range texts over the 23 real parameters of a base
// file (`base`, in file order), in file order:
// - NAME=FROM:TO[:log] for a parameter by name (hp, an integer, cannot be
//   a factor; each name at most once);
// - all=FACTOR (FACTOR > 1) for every transport constant (the pump,
//   channel, cotransport and exchange constants of the parameter table)
//   whose base value v is above 0: v/FACTOR to v*FACTOR on a log scale;
//   real=FACTOR the same for all 23 real parameters. A parameter also named
//   on its own takes its own range. Parameters at 0 or below are left out
//   and a note for each goes to `notes`.
// Throws UsageError for an unknown name, a bad spec, a name twice and no
// factor at all.
std::vector<FactorRange> ResolveRanges(const std::vector<std::string>& texts,
                                       const std::array<double, kParameterCount>& base,
                                       std::vector<std::string>& notes);

}  // namespace cell::sens
