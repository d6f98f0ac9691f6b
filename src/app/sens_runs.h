// The runs of a sensitivity study of the cell and what the analysis reads
// of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sens/outputs.h"
#include "sens/study.h"
#include "sweep/parameters.h"
#include "sweep/point_result.h"

namespace cell::app {

// One record of the time course as the table shows it (U in mV, V/A x 1000).
struct StoredRecord {
  double t, U, na, k, l, cl, VA, z;
  double prna, prk, prl, prcl;
};

// The closing report's flux tables [Net_flux, Influx, Efflux][Na K Li Cl][pathway].
using FluxValues = std::array<std::array<std::array<double, 9>, 4>, 3>;

struct PointRun {
  sweep::PointResult result;
  std::vector<StoredRecord> records;
  bool hasFluxes = false;
  FluxValues fluxes{};
};

// The 24 parameter values of run `run`: the base file's with the factors'
// values of the run put in.
sweep::ParameterSet StudyRunParameters(const sens::Study& study, const std::vector<std::size_t>& positions,
                                       const sweep::ParameterSet& base, sens::StudyPoints& points, std::uint64_t run);

// The value of `output` in one run; nothing for a run that faulted or hit
// the range limit, and nothing where the run has no such value (OSOR n/a,
// no low-sodium event, a record the run did not reach).
std::optional<double> OutputValue(const sens::OutputSpec& output, const PointRun& run);

using ProgressReport = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Runs every run of the study on `threads` threads in memory and returns,
// for each output, its value in every run (in run order).
std::vector<std::vector<std::optional<double>>> RunStudy(const sens::Study& study, const sweep::ParameterSet& base,
                                                         const std::vector<sens::OutputSpec>& outputs,
                                                         unsigned threads, const ProgressReport& progress);

}  // namespace cell::app
