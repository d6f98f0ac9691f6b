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
// no low-sodium event, a record the run did not reach). A steady-state
// output has its value where the run's steady state was found, whatever
// became of the run itself.
std::optional<double> OutputValue(const OutputSpec& output, const sweep::PointRun& run);

// The model time of the state `output` is taken from in one run: the run's
// end for the final state, OSOR and the fluxes (t = hp x 10 x 0.1, or
// earlier for a run that became steady or stopped), the record's time for
// NAME@R. Nothing for the low-sodium time, which is a time itself, for
// the steady state, which a run tends to at no time, and wherever
// OutputValue has no value.
std::optional<double> OutputTime(const OutputSpec& output, const sweep::PointRun& run);

// The earliest and the latest of those times over the runs of a study.
struct TimeSpan {
  double first = 0, last = 0;
};

// For each output, its value in every run of the study (in run order) as
// `store` holds them; a run the store lacks has no value. Reads the store
// in one pass, the time courses and the fluxes only when an output needs
// them (and only their values it needs). With `times`, also
// each output's TimeSpan (nullopt where no run has a time for it).
std::vector<std::vector<std::optional<double>>> ReadStudyOutputs(
    const sweep::SweepStore& store, const Study& study, const std::vector<OutputSpec>& outputs,
    std::vector<std::optional<TimeSpan>>* times = nullptr);

}  // namespace cell::sens
