// What the analysis reads of the stored runs of a study.
#pragma once

#include <optional>
#include <vector>

#include "sens/outputs.h"
#include "sens/study.h"
#include "sweep/point_run.h"
#include "sweep/store.h"

namespace cell::sens {

// The value of `output` in one run; nothing for a run that faulted or hit
// the range limit, and nothing where the run has no such value (OSOR n/a,
// no low-sodium event, a record the run did not reach).
std::optional<double> OutputValue(const OutputSpec& output, const sweep::PointRun& run);

// For each output, its value in every run of the study (in run order) as
// `store` holds them; a run the store lacks has no value. Reads the time
// course and the fluxes only when an output needs them.
std::vector<std::vector<std::optional<double>>> ReadStudyOutputs(const sweep::SweepStore& store,
                                                                 const Study& study,
                                                                 const std::vector<OutputSpec>& outputs);

}  // namespace cell::sens
