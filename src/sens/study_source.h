// A sensitivity study as a source of sweep points, so that its runs go
// through the sweep engine into DIR/sweep.db (resumable, shardable,
// mergeable), and the study read back from what a database says of it.
#pragma once

#include <optional>
#include <vector>

#include "sens/study.h"
#include "sweep/point_source.h"

namespace cell::sens {

// Run n of the study is point n of the sweep.
class StudyPointSource final : public sweep::PointSource {
 public:
  explicit StudyPointSource(Study study);

  std::uint64_t PointCount() const override;
  void Values(std::uint64_t point, sweep::ParameterValues& values) const override;
  // design "cellsens sobol:N" or "cellsens morris:R:LEVELS", the method as
  // the sample, the seed, and each factor with kind "sens-sobol" or
  // "sens-morris" and its range as specification.
  sweep::DesignIdentity Identity() const override;

  const Study& study() const { return study_; }

 private:
  Study study_;
  std::vector<std::size_t> positions_;  // file position of each factor
};

// The study a database written by cellsens holds; nullopt for a sweep of
// another program (or a description that does not read back).
std::optional<Study> StudyOf(const sweep::DesignIdentity& identity);

}  // namespace cell::sens
