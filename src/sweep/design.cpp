/*
 * Builds a sweep's design from its options and computes the parameter values of a point from the
 * point's number alone. The Design constructor does the checking and parsing: the grid, then a
 * sample with its ranges or a points table, then the total count. Values splits a point number
 * into grid and sample parts and fills in the varied parameters, going through SampleUnits and
 * SampleValue for a sample. Nothing is changed after construction, so points can be computed in
 * any order. Identity describes the design for storage, and DesignOptionsOf turns that description
 * back into options.
 */
#include "sweep/design.h"

#include <algorithm>
#include <boost/random/sobol.hpp>
#include <cmath>
#include <random>

#include "base/csv.h"
#include "base/plain_number.h"
#include "base/quoted_token.h"
#include "base/shortest_text.h"
#include "base/usage_error.h"
#include "sweep/parameter_file.h"
#include "sweep/vary_values.h"

namespace cell::sweep {

// Holds an engine set up once for the number of ranges; SampleUnits copies it for each point and
// leaves this one untouched. The struct is defined here so that users of the header need not
// include Boost, and copies of a Design share it.
struct Design::SobolPrototype {
  explicit SobolPrototype(std::size_t dimensions) : engine(dimensions) {}
  boost::random::sobol engine;
};

namespace {

std::string Quoted(std::string_view text) { return QuotedToken(text); }

// Looks up a parameter's index by name. The second argument serves only to tell the user where the
// unknown name stood.
std::size_t ParameterOf(std::string_view name, const std::string& option) {
  const std::optional<std::size_t> parameter = ParameterIndex(name);
  if (!parameter) throw UsageError("unknown parameter " + Quoted(name) + " in " + option);
  return *parameter;
}

// A value an hp column or range may take.
bool IsHpValue(double v) { return v == std::trunc(v) && v >= -32768.0 && v <= 32767.0; }

// Checks that a value can be written to a parameter file: hp must be a 16-bit integer, and the
// others must have a RealToken. `where` completes the message, as in "in row 3 of points file
// p.csv".
void CheckValue(double v, std::size_t parameter, const std::string& where) {
  if (parameter == kHpIndex) {
    if (!IsHpValue(v)) throw UsageError("hp takes integers in -32768..32767 only, not " + ShortestText(v) + " " + where);
  } else if (!RealToken(v)) {
    throw UsageError("value " + ShortestText(v) + " for " + std::string(kParameters[parameter].name) + " " + where +
                     " cannot be written as a parameter-file number of at most 64 characters");
  }
}

// Parses NAME=FROM:TO[:log]. For "pna=1e-4:1e-2:log" the specification kept is "1e-4:1e-2:log";
// removing the last four characters sets log and leaves "1e-4:1e-2", which is split at its colon.
// The specification keeps its suffix because Identity stores it and DesignOptionsOf parses it
// again.
SampleRange ParseRange(const std::string& text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos) throw UsageError("--range needs NAME=FROM:TO or NAME=FROM:TO:log, not " + Quoted(text));
  SampleRange r;
  r.parameter = ParameterOf(std::string_view(text).substr(0, equals), "--range " + text);
  r.specification = text.substr(equals + 1);
  // A view into r.specification, so that string must not change while spec is in use;
  // remove_suffix shortens the view alone.
  std::string_view spec = r.specification;
  const std::string name(kParameters[r.parameter].name);
  if (spec.size() > 4 && spec.substr(spec.size() - 4) == ":log") {
    r.log = true;
    spec.remove_suffix(4);
  }
  const std::size_t colon = spec.find(':');
  const std::optional<double> from = colon == std::string_view::npos ? std::nullopt : ParseFiniteNumber(spec.substr(0, colon));
  const std::optional<double> to = colon == std::string_view::npos ? std::nullopt : ParseFiniteNumber(spec.substr(colon + 1));
  if (!from || !to) {
    throw UsageError("malformed range " + Quoted(r.specification) + " for " + name + ": it is FROM:TO or FROM:TO:log");
  }
  // Negative zero compares equal to 0.0, so this replaces it with plain zero and the sign never
  // reaches the sampled values.
  r.from = *from == 0.0 ? 0.0 : *from;
  r.to = *to == 0.0 ? 0.0 : *to;
  // Equal ends are accepted and give a constant parameter.
  if (r.from > r.to) throw UsageError("range " + Quoted(r.specification) + " for " + name + " needs FROM <= TO");
  if (r.log && r.from <= 0.0) throw UsageError("a log range needs both ends above 0, in " + Quoted(r.specification) + " for " + name);
  if (r.log && r.parameter == kHpIndex) throw UsageError("hp takes integers only and has no log range");
  // Two finite ends can have an infinite difference: -1e308:1e308 spans 2e308, above the largest
  // double, and FROM + (TO - FROM) * u would then not be finite.
  if (!std::isfinite(r.to - r.from)) throw UsageError("range " + Quoted(r.specification) + " for " + name + " is too wide");
  for (double end : {r.from, r.to}) CheckValue(end, r.parameter, "in range " + Quoted(r.specification));
  // Between ends that can be written, every value can, except tiny ones near
  // a zero crossing; those arise only for tiny ends.
  if (r.from < 0.0 && r.to > 0.0 && std::max(-r.from, r.to) < 1e-80) {
    throw UsageError("range " + Quoted(r.specification) + " for " + name + " is too close to 0 to write its values");
  }
  return r;
}

// A bit mixer in unsigned arithmetic that wraps modulo 2^64 by definition. LhsPermutation takes
// both its keys and its round function from it, so changing a constant moves the lhs points of
// every existing seed, including those of a sweep being resumed.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Gives the axis lengths in order: axes of 5 and 2 values make "grid 5 x 2", and no axes make just
// "grid".
std::string DescribeGrid(const SweepPlan& grid) {
  std::string text = "grid";
  for (std::size_t a = 0; a < grid.axes.size(); ++a) {
    text += (a == 0 ? " " : " x ") + std::to_string(grid.axes[a].values.size());
  }
  return text;
}

}  // namespace

// `index` must be below n: the walk ends because a cycle of the permutation comes back to its
// start at the latest. For n = 5, one bit per half covers only 4 values, so half becomes 2 and the
// network permutes 0..15. The largest sample, 10^8, needs half = 14.
std::uint64_t LhsPermutation(std::uint64_t index, std::uint64_t n, std::uint64_t seed, std::size_t dimension) {
  if (n <= 1) return 0;
  // Half of the bits of the smallest power of four holding n, at least 1.
  unsigned half = 1;
  while ((std::uint64_t{1} << (2 * half)) < n) ++half;
  const std::uint64_t mask = (std::uint64_t{1} << half) - 1;
  std::uint64_t keys[4];
  for (std::uint64_t round = 0; round < 4; ++round) {
    // Hashing between the two xors keeps dimension and round apart. With a plain xor of both,
    // dimension 1 in round 0 and dimension 0 in round 1 would get the same key.
    keys[round] = SplitMix64(SplitMix64(SplitMix64(seed) ^ dimension) ^ round);
  }
  std::uint64_t x = index;
  do {  // cycle walking: a bijection of 0..4^half-1 restricted to 0..n-1
    std::uint64_t left = x >> half, right = x & mask;
    for (std::uint64_t key : keys) {
      // One Feistel round: the right half moves left, and the left half is xored with a hash of
      // the right. It can be undone whatever the hash gives, which is why the result is a
      // permutation and no stratum occurs twice.
      const std::uint64_t next = left ^ (SplitMix64(right ^ key) & mask);
      left = right;
      right = next;
    }
    // A result of n or more goes through the network again. The domain is less than 4 * n, so
    // fewer than four passes are needed on average.
    x = (left << half) | right;
  } while (x >= n);
  return x;
}

// Takes the file's contents, not a path; `name` is used in messages only. The first row becomes
// the column list, and the rest are checked field by field and appended to one flat array.
PointsTable ParsePointsFile(const std::string& bytes, const std::string& name) {
  const std::vector<std::vector<std::string>> rows = SplitCsvRows(bytes);
  if (rows.empty()) throw UsageError("points file " + name + " is empty");
  PointsTable table;
  for (const std::string& column : rows[0]) {
    const std::size_t parameter = ParameterOf(column, "the header of points file " + name);
    if (std::find(table.parameters.begin(), table.parameters.end(), parameter) != table.parameters.end()) {
      throw UsageError("parameter " + column + " is twice in the header of points file " + name);
    }
    table.parameters.push_back(parameter);
  }
  const std::size_t width = table.parameters.size();
  for (std::size_t row = 1; row < rows.size(); ++row) {
    // Rows are counted from 1 with the header as row 1, so the first point is reported as row 2.
    const std::string where = "in row " + std::to_string(row + 1) + " of points file " + name;
    // The width must be checked before the loop below, which indexes the row up to the header's
    // width.
    if (rows[row].size() != width) {
      throw UsageError(std::to_string(rows[row].size()) + " fields " + where + ", the header has " + std::to_string(width));
    }
    for (std::size_t c = 0; c < width; ++c) {
      const std::optional<double> v = ParseFiniteNumber(rows[row][c]);
      if (!v) throw UsageError(Quoted(rows[row][c]) + " is not a number, " + where);
      CheckValue(*v == 0.0 ? 0.0 : *v, table.parameters[c], where);
      // Values are appended row by row, and Design::Values relies on that order when it reads
      // column c of row s at s * width + c.
      table.values.push_back(*v == 0.0 ? 0.0 : *v);
    }
  }
  table.rows = rows.size() - 1;
  if (table.rows == 0) throw UsageError("points file " + name + " has a header but no points");
  if (table.rows > kMaxSweepPoints) throw UsageError("points file " + name + " has more than 100,000,000 points");
  return table;
}

// The order of the steps matters: grid parameters are entered in `used` first, so that a range or
// table column naming one of them is refused, and the total is computed once both counts are
// known.
Design::Design(const DesignOptions& options) : options_(options), grid_(BuildPlan(options.varies)) {
  gridCount_ = cell::sweep::PointCount(grid_);
  std::vector<std::size_t> used;
  for (const Axis& axis : grid_.axes) used.push_back(axis.parameter);
  // Records a parameter as varied, or throws if the grid, an earlier range or a table column
  // already has it. Otherwise one source would silently overwrite the other's value in Values.
  auto claim = [&](std::size_t parameter, const std::string& what) {
    if (std::find(used.begin(), used.end(), parameter) != used.end()) {
      throw UsageError("parameter " + std::string(kParameters[parameter].name) + " is varied twice (" + what + ")");
    }
    used.push_back(parameter);
  };

  if (options.sample && options.pointsFile) throw UsageError("--design and --points cannot be combined; cross either with --vary");
  if (!options.sample && !options.ranges.empty()) throw UsageError("--range needs --design");
  if (!options.sample && options.seed) throw UsageError("--seed needs --design");
  if (options.sample) {
    const std::string& text = *options.sample;
    const std::size_t colon = text.find(':');
    // Without a colon find gives npos and kind is the whole text, so a bare "lhs" passes the test
    // of the kind and is refused below for its missing number.
    const std::string kind = text.substr(0, colon);
    if (kind == "random") {
      kind_ = SampleKind::kRandom;
    } else if (kind == "lhs") {
      kind_ = SampleKind::kLhs;
    } else if (kind == "sobol") {
      kind_ = SampleKind::kSobol;
    } else {
      throw UsageError("--design needs random:N, lhs:N or sobol:N, not " + Quoted(text));
    }
    const std::optional<std::uint64_t> n = colon == std::string::npos ? std::nullopt : ParseWholeNumber(std::string_view(text).substr(colon + 1));
    if (!n) throw UsageError("--design needs a whole number of points after the colon, not " + Quoted(text));
    // Zero must be refused here, because sampleCount_ == 0 stands for a design with neither sample
    // nor table.
    if (*n < 1 || *n > kMaxSweepPoints) throw UsageError("--design needs 1 to 100,000,000 points, not " + Quoted(text));
    sampleCount_ = *n;
    if (options.ranges.empty()) throw UsageError("--design needs at least one --range NAME=FROM:TO");
    for (const std::string& range : options.ranges) {
      // The position in ranges_ is the sample dimension, so giving the same --range options in
      // another order assigns the coordinates differently and yields other points.
      ranges_.push_back(ParseRange(range));
      claim(ranges_.back().parameter, "--range " + range);
    }
    seed_ = options.seed.value_or(0);
    if (kind_ == SampleKind::kSobol) sobol_ = std::make_shared<const SobolPrototype>(ranges_.size());
  }
  if (options.pointsFile) {
    table_ = ParsePointsFile(*options.pointsFile, options.pointsFileName);
    for (std::size_t parameter : table_->parameters) claim(parameter, "in points file " + options.pointsFileName);
    sampleCount_ = table_->rows;
  }
  pointCount_ = gridCount_;
  if (sampleCount_ > 0) {
    // Dividing avoids a product that could overflow. A grid of 20,000 with a sample of 10,000 is
    // refused because 20,000 exceeds 100,000,000 / 10,000 = 10,000.
    if (gridCount_ > kMaxSweepPoints / sampleCount_) throw UsageError("the sweep has more than 100,000,000 points");
    pointCount_ = gridCount_ * sampleCount_;
  }
}

// Fills u with one number in [0, 1) per range, for sample point s. It depends on s and the fixed
// design alone, which lets shards and threads compute their points independently.
void Design::SampleUnits(std::uint64_t s, std::vector<double>& u) const {
  const std::size_t dimensions = ranges_.size();
  u.resize(dimensions);
  if (kind_ == SampleKind::kSobol) {
    // Drawing advances the engine, so each call works on its own copy; seed(s) moves it to point
    // s, and successive draws are that point's coordinates.
    boost::random::sobol engine = sobol_->engine;
    engine.seed(s);
    for (std::size_t d = 0; d < dimensions; ++d) u[d] = UnitFromBits(engine());
    return;
  }
  // seed_seq keeps only 32 bits of each element, so both numbers are passed as two halves.
  // Otherwise seeds 0 and 2^32 would give the same points.
  std::seed_seq seeds{static_cast<std::uint32_t>(seed_), static_cast<std::uint32_t>(seed_ >> 32),
                      static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(s >> 32)};
  std::mt19937_64 generator(seeds);
  for (std::size_t d = 0; d < dimensions; ++d) {
    const double draw = UnitFromBits(generator());
    if (kind_ == SampleKind::kRandom) {
      u[d] = draw;
    } else {
      const auto stratum = static_cast<double>(LhsPermutation(s, sampleCount_, seed_, d));
      // The permutation picks the stratum and the draw the place within it: with N = 4, stratum 2
      // and draw 0.5, u is 2.5 / 4 = 0.625, inside 0.5..0.75.
      u[d] = (stratum + draw) / static_cast<double>(sampleCount_);
      if (u[d] >= 1.0) u[d] = std::nextafter(1.0, 0.0);  // rounding at the top stratum
    }
  }
}

double Design::SampleValue(std::uint64_t, std::size_t d, const std::vector<double>& u) const {
  const SampleRange& r = ranges_[d];
  if (r.parameter == kHpIndex) {
    // The + 1 gives TO the same share as the other integers. For 10:20 there are 11 of them, and u
    // = 0.95 gives 10 + floor(10.45) = 20. The min keeps the result from passing TO.
    const double v = r.from + std::floor((r.to - r.from + 1.0) * u[d]);
    return std::min(v, r.to);
  }
  return RangeValue(r.from, r.to, r.log, u[d]);
}

// Writes the varied parameters and leaves the others as the caller set them; `point` must be below
// PointCount(). With axes of 5 and 2 values and a sample of 3, point 20 has g = 6 and s = 2; the
// last axis takes value 6 % 2 = 0, g becomes 3, and the first axis takes value 3.
void Design::Values(std::uint64_t point, ParameterValues& values) const {
  const std::uint64_t inner = sampleCount_ > 0 ? sampleCount_ : 1;
  std::uint64_t g = point / inner;
  const std::uint64_t s = point % inner;
  for (std::size_t a = grid_.axes.size(); a-- > 0;) {
    const Axis& axis = grid_.axes[a];
    values[axis.parameter] = axis.values[static_cast<std::size_t>(g % axis.values.size())];
    g /= axis.values.size();
  }
  // The constructor refuses a sample together with a table, so at most one branch applies. The
  // units are drawn once for all ranges, since they come in sequence from one generator.
  if (kind_) {
    std::vector<double> u;
    SampleUnits(s, u);
    for (std::size_t d = 0; d < ranges_.size(); ++d) values[ranges_[d].parameter] = SampleValue(s, d, u);
  } else if (table_) {
    const std::size_t width = table_->parameters.size();
    for (std::size_t c = 0; c < width; ++c) {
      values[table_->parameters[c]] = table_->values[static_cast<std::size_t>(s) * width + c];
    }
  }
}

// The reverse of Design::Identity. Names and specifications are joined again to NAME=SPEC in
// stored order, which keeps axes and sample dimensions where they were. Parameters of kind
// "points" add no option, because the stored file's header already names them.
std::optional<DesignOptions> DesignOptionsOf(const DesignIdentity& identity) {
  DesignOptions options;
  const std::string sampleKind = identity.sample ? identity.sample->substr(0, identity.sample->find(':')) : "";
  for (const VariedParameter& v : identity.varied) {
    const std::string name(kParameters[v.parameter].name);
    if (v.kind == "grid") {
      options.varies.push_back(name + "=" + v.specification);
    } else if (!sampleKind.empty() && v.kind == sampleKind) {
      options.ranges.push_back(name + "=" + v.specification);
    } else if (v.kind != "points" || !identity.pointsFile) {
      return std::nullopt;
    }
  }
  options.sample = identity.sample;
  // The seed is passed on only with a sample: the Design constructor refuses a seed without one.
  if (identity.sample) options.seed = identity.seed;
  options.pointsFile = identity.pointsFile;
  options.pointsFileName = "(the stored points file)";
  return options;
}

DesignIdentity Design::Identity() const {
  DesignIdentity id;
  // A design with just a sample or table starts with an empty text, so it reads "sobol:1024"; with
  // a grid it reads "grid 5 x 2 x sobol:1024". A design that varies nothing is called "grid".
  id.design = grid_.axes.empty() && (kind_ || table_) ? "" : DescribeGrid(grid_);
  std::size_t position = 0;
  for (std::size_t a = 0; a < grid_.axes.size(); ++a) {
    // Pairs axis a with the a-th --vary option, so the axes of grid_ must stay in the order of
    // options_.varies. The text after '=' is stored as given, not rebuilt from the values.
    const std::string& vary = options_.varies[a];
    id.varied.push_back({grid_.axes[a].parameter, "grid", vary.substr(vary.find('=') + 1), grid_.axes[a].values.size()});
    ++position;
  }
  if (kind_) {
    id.sample = *options_.sample;
    id.seed = seed_;
    const std::string kind = options_.sample->substr(0, options_.sample->find(':'));
    for (const SampleRange& r : ranges_) id.varied.push_back({r.parameter, kind, r.specification, std::nullopt});
    id.design += (id.design.empty() ? "" : " x ") + *options_.sample;
  }
  if (table_) {
    // The file's full contents go into the identity, so the design can be rebuilt without the
    // original file.
    id.pointsFile = *options_.pointsFile;
    for (std::size_t parameter : table_->parameters) {
      id.varied.push_back({parameter, "points", std::string(kParameters[parameter].name), std::nullopt});
    }
    id.design += (id.design.empty() ? "" : " x ") + std::string("points:") + std::to_string(table_->rows);
  }
  id.pointCount = pointCount_;
  return id;
}

}  // namespace cell::sweep
