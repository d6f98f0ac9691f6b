// Reading a cellrun directory back for drawing: course.csv as the records
// of a time course, fluxes.csv as the segments with their changes and the
// fluxes at their ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plot/resp_parser.h"
#include "run/flux_tables.h"

namespace cell::plot {

struct RunSegment {
  int segment = 1;
  double from = 0.0;           // the time it starts
  std::string change;          // what changed then ("l0 = 0, na0 = 140"); "" for the start without changes
  double end = 0.0;            // the time of its fluxes
  std::optional<FluxTables> fluxes;  // nullopt where they faulted
};

struct RunDirectory {
  // The records as a result file's table: t, U in mV, the concentrations,
  // (V/A)·1000 and the rates; the potential differences are not there (NaN).
  RespFile course;
  std::vector<RunSegment> segments;
};

// True when `path` is a directory holding course.csv.
bool IsRunDirectory(const std::string& path);

// Reads `path`'s course.csv and fluxes.csv; nullopt with `why` (one line
// naming the file and, where it applies, the line) when either cannot be
// read or is not as cellrun writes it.
std::optional<RunDirectory> ReadRunDirectory(const std::string& path, std::string& why);

}  // namespace cell::plot
