/*
 * Presents a study to the sweep code as a source of points, and recovers the study from what a
 * sweep stored about itself. Identity writes the method, seed and ranges as text; StudyOf parses
 * them with the same functions that read the command line, and gives nothing if any part does not
 * fit.
 */
#include "sens/study_source.h"

#include "model/parameters.h"
#include "sens/study_options.h"

namespace cell::sens {

namespace {

std::string KindOf(const Study& study) {
  return study.method == Method::kSobol ? "sens-sobol" : "sens-morris";
}

constexpr std::string_view kDesignPrefix = "cellsens ";

}  // namespace

StudyPointSource::StudyPointSource(Study study) : study_(std::move(study)) {
  // positions_ runs parallel to the factors; each factor must bear the name of a known parameter.
  for (const FactorRange& f : study_.factors) positions_.push_back(*ParameterIndex(f.name));
}

std::uint64_t StudyPointSource::PointCount() const { return RunCount(study_); }

void StudyPointSource::Values(std::uint64_t point, sweep::ParameterValues& values) const {
  // A StudyPoints of its own for every call: Values runs on many threads,
  // and a point never depends on the points asked for before it.
  StudyPoints points(study_);
  const std::vector<double> v = points.FactorValues(point);
  // Writes only the varied parameters; the other entries keep what the caller put there.
  for (std::size_t i = 0; i < v.size(); ++i) values[positions_[i]] = v[i];
}

sweep::DesignIdentity StudyPointSource::Identity() const {
  sweep::DesignIdentity identity;
  identity.design = std::string(kDesignPrefix) + MethodText(study_);
  identity.sample = MethodText(study_);
  identity.seed = study_.seed;
  for (std::size_t i = 0; i < study_.factors.size(); ++i) {
    identity.varied.push_back({positions_[i], KindOf(study_), RangeSpecText(study_.factors[i]), std::nullopt});
  }
  identity.pointCount = PointCount();
  return identity;
}

std::optional<Study> StudyOf(const sweep::DesignIdentity& identity) {
  // rfind with position 0 tests only the start of the text, so this is a prefix check.
  if (identity.design.rfind(kDesignPrefix, 0) != 0 || !identity.sample || identity.varied.empty()) return std::nullopt;
  try {
    Study study;
    ParseMethod(*identity.sample, study);
    study.seed = identity.seed.value_or(0);
    for (const sweep::VariedParameter& v : identity.varied) {
      // The method was parsed above, so a Sobol sample with a Morris kind is rejected here. The
      // index test also keeps the lookup in kParameters below hp.
      if (v.kind != KindOf(study) || v.parameter >= kHpIndex) return std::nullopt;
      study.factors.push_back(ParseRangeSpec(kParameters[v.parameter].name, v.specification));
    }
    // For sobol:64 with 3 factors the stored count must be 64 x 5 = 320.
    if (RunCount(study) != identity.pointCount) return std::nullopt;
    return study;
  } catch (const UsageError&) {
    return std::nullopt;
  }
}

}  // namespace cell::sens
