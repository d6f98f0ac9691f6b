/*
 * Presents a sensitivity study as a source of sweep points and recovers the study from the
 * identity of a design. The constructor resolves the factor names to parameter positions, which
 * Values and Identity then use in factor order. StudyOf reverses Identity by parsing its texts
 * again, so what one writes the other must be able to read.
 */
#include "app/sens_point_source.h"

#include "model/parameters.h"
#include "sens/study_options.h"

namespace cell::app {

namespace {

std::string KindOf(const sens::Study& study) {
  return study.method == sens::Method::kSobol ? "sens-sobol" : "sens-morris";
}

// Written in front of the method text by Identity and required by StudyOf; changing it makes
// designs already described with it unrecognised.
constexpr std::string_view kDesignPrefix = "cellsens ";

}  // namespace

StudyPointSource::StudyPointSource(sens::Study study) : study_(std::move(study)) {
  // Every factor must name a known parameter. `positions_[i]` belongs to `factors[i]`, and the
  // loops below rely on that pairing.
  for (const sens::FactorRange& f : study_.factors) positions_.push_back(*ParameterIndex(f.name));
}

std::uint64_t StudyPointSource::PointCount() const { return sens::RunCount(study_); }

void StudyPointSource::Values(std::uint64_t point, sweep::ParameterValues& values) const {
  // A StudyPoints of its own for every call: Values runs on many threads,
  // and a point never depends on the points asked for before it.
  sens::StudyPoints points(study_);
  const std::vector<double> v = points.FactorValues(point);
  // Only the factors' slots are written, so the caller fills in the other parameters.
  for (std::size_t i = 0; i < v.size(); ++i) values[positions_[i]] = v[i];
}

sweep::DesignIdentity StudyPointSource::Identity() const {
  sweep::DesignIdentity identity;
  identity.design = std::string(kDesignPrefix) + sens::MethodText(study_);
  identity.sample = sens::MethodText(study_);
  identity.seed = study_.seed;
  for (std::size_t i = 0; i < study_.factors.size(); ++i) {
    identity.varied.push_back({positions_[i], KindOf(study_), sens::RangeSpecText(study_.factors[i]), std::nullopt});
  }
  identity.pointCount = PointCount();
  return identity;
}

std::optional<sens::Study> StudyOf(const sweep::DesignIdentity& identity) {
  if (identity.design.rfind(kDesignPrefix, 0) != 0 || !identity.sample || identity.varied.empty()) return std::nullopt;
  try {
    sens::Study study;
    // The method is parsed before the loop, because KindOf needs it to check each varied
    // parameter.
    sens::ParseMethod(*identity.sample, study);
    study.seed = identity.seed.value_or(0);
    for (const sweep::VariedParameter& v : identity.varied) {
      // The index is checked before it is used on `kParameters`.
      if (v.kind != KindOf(study) || v.parameter >= kHpIndex) return std::nullopt;
      study.factors.push_back(sens::ParseRangeSpec(kParameters[v.parameter].name, v.specification));
    }
    // The run count follows from the parsed study, so a different stored count means that the
    // identity describes some other design.
    if (sens::RunCount(study) != identity.pointCount) return std::nullopt;
    return study;
  } catch (const sens::UsageError&) {
    return std::nullopt;
  }
}

}  // namespace cell::app
