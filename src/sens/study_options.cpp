/*
 * Converts between the option texts and the fields of a Study, in both directions. ParseMethod and
 * ParseRangeSpec check a text and throw UsageError with the offending input, while MethodText and
 * RangeSpecText write the form those two read. ResolveRanges sits on top: it collects the options
 * by parameter, applies a common scaling factor to the rest, and returns the factors in file order
 * whatever the order of the options.
 */
#include "sens/study_options.h"

#include <cstdint>
#include <optional>

#include "base/plain_number.h"
#include "base/shortest_text.h"
#include "base/split.h"

namespace cell::sens {

void ParseMethod(std::string_view text, Study& study) {
  const std::vector<std::string_view> parts = Split(text, ':');
  const std::string given(text);
  if (parts[0] == "sobol") {
    // A wrong number of parts is treated like a bad number, so "sobol", "sobol:x" and "sobol:64:2"
    // end in the same message.
    const auto n = parts.size() == 2 ? ParseWholeNumber(parts[1]) : std::nullopt;
    if (!n) throw UsageError("--design sobol:N needs a whole number N, not '" + given + "'");
    if (*n < kMinSobolSamples) {
      throw UsageError("--design sobol:N needs N >= " + std::to_string(kMinSobolSamples) + " samples, not " +
                       std::to_string(*n));
    }
    // The checks come before the first assignment, so a rejected text leaves the study as it was.
    study.method = Method::kSobol;
    study.size = *n;
    return;
  }
  if (parts[0] == "morris") {
    const auto r = parts.size() >= 2 && parts.size() <= 3 ? ParseWholeNumber(parts[1]) : std::nullopt;
    // An omitted LEVELS is set to 4 explicitly, so a value already in the study does not survive.
    const auto levels = parts.size() == 3 ? ParseWholeNumber(parts[2]) : std::optional<std::uint64_t>(4);
    if (!r || !levels) throw UsageError("--design morris:R[:LEVELS] needs whole numbers, not '" + given + "'");
    if (*r < kMinMorrisTrajectories) {
      throw UsageError("--design morris:R needs R >= " + std::to_string(kMinMorrisTrajectories) +
                       " trajectories, not " + std::to_string(*r));
    }
    // Tested on the 64-bit number, before the cast to unsigned below could cut off high bits.
    if (*levels < 2 || *levels > 100 || *levels % 2 != 0) {
      throw UsageError("--design morris:R:LEVELS needs an even LEVELS from 2 to 100, not " + std::to_string(*levels));
    }
    study.method = Method::kMorris;
    study.size = *r;
    study.levels = static_cast<unsigned>(*levels);
    return;
  }
  throw UsageError("--design needs sobol:N or morris:R[:LEVELS], not '" + given + "'");
}

std::string MethodText(const Study& study) {
  if (study.method == Method::kSobol) return "sobol:" + std::to_string(study.size);
  // LEVELS is written even when it is the default: "morris:10" comes back as "morris:10:4".
  return "morris:" + std::to_string(study.size) + ":" + std::to_string(study.levels);
}

FactorRange ParseRangeSpec(std::string_view name, std::string_view spec) {
  const std::string option = "--range " + std::string(name) + "=" + std::string(spec);
  const std::vector<std::string_view> parts = Split(spec, ':');
  if (parts.size() < 2 || parts.size() > 3 || (parts.size() == 3 && parts[2] != "log")) {
    throw UsageError(option + ": needs FROM:TO or FROM:TO:log");
  }
  const auto from = ParseFiniteNumber(parts[0]);
  const auto to = ParseFiniteNumber(parts[1]);
  if (!from || !to) throw UsageError(option + ": FROM and TO must be numbers");
  FactorRange range{std::string(name), *from, *to, parts.size() == 3};
  if (!(range.from < range.to)) throw UsageError(option + ": needs FROM < TO");
  // Testing FROM is enough, since TO is already known to be larger.
  if (range.log && !(range.from > 0)) throw UsageError(option + ": a log range needs both ends above 0");
  return range;
}

std::string RangeSpecText(const FactorRange& range) {
  return ShortestText(range.from) + ":" + ShortestText(range.to) + (range.log ? ":log" : "");
}

std::vector<FactorRange> ResolveRanges(const std::vector<std::string>& texts,
                                       const std::array<double, kParameterCount>& base,
                                       std::vector<std::string>& notes) {
  // One slot per parameter, which both exposes a name given twice and makes the result independent
  // of the order of the options.
  std::array<std::optional<FactorRange>, kParameterCount> chosen;
  std::optional<double> all;
  bool transportOnly = true;
  for (const std::string& text : texts) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw UsageError("--range needs NAME=FROM:TO[:log] or all=FACTOR, not '" + text + "'");
    const std::string name = text.substr(0, equals);
    const std::string_view spec = std::string_view(text).substr(equals + 1);
    // Both names share one slot, so all=2 together with real=3 is refused as well.
    if (name == "all" || name == "real") {
      if (all) throw UsageError("--range all= or real= is given twice");
      const auto factor = ParseFiniteNumber(spec);
      // A factor of 1 would give a range from v to v, and one below 1 would swap its ends.
      if (!factor || !(*factor > 1)) {
        throw UsageError("--range " + name + "=FACTOR needs a number FACTOR > 1, not '" + std::string(spec) + "'");
      }
      all = *factor;
      transportOnly = name == "all";
      continue;
    }
    const auto index = ParameterIndex(name);
    if (!index) throw UsageError("--range: unknown parameter '" + name + "'");
    if (*index == kHpIndex) throw UsageError("--range: hp is a whole number of steps and cannot be a factor");
    if (chosen[*index]) throw UsageError("--range: " + name + " is given twice");
    chosen[*index] = ParseRangeSpec(name, spec);
  }
  std::vector<FactorRange> factors;
  // Stopping at kHpIndex keeps hp out of the factors under real= too.
  for (std::size_t i = 0; i < kHpIndex; ++i) {
    // A range of its own is looked at first, so such a parameter is neither scaled nor mentioned
    // in the notes.
    if (chosen[i]) {
      factors.push_back(*chosen[i]);
    } else if (all && (!transportOnly || kParameters[i].group == ParameterGroup::kTransport)) {
      const double v = base[i];
      if (v > 0) {
        // A base value of 3 with FACTOR 2 gives 1.5 to 6, which has 3 at its middle on the log
        // scale.
        factors.push_back({std::string(kParameters[i].name), v / *all, v * *all, true});
      } else {
        notes.push_back("--range " + std::string(transportOnly ? "all" : "real") + ": " +
                        std::string(kParameters[i].name) + " is " + ShortestText(v) +
                        " in the base file and cannot be scaled on a log scale; it stays fixed");
      }
    }
  }
  // Also reached when all= or real= was given but no parameter it covers has a base value above 0.
  if (factors.empty()) throw UsageError("no parameter to study: give --range NAME=FROM:TO or --range all=FACTOR");
  return factors;
}

}  // namespace cell::sens
