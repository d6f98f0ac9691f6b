// The files of a protocol run (cellrun's directory): course.csv, one row a
// record; fluxes.csv, the flux breakdown at the end of every segment;
// run.json, what was run and how it ended. One description of their
// columns, read by the writers here and by the pictures.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "protocol/protocol_run.h"

namespace cell::protocol {

// course.csv's columns: time and segment, then the record's values under
// the sweep database's names (kRecordValueNames after time).
inline constexpr std::size_t kCourseColumnCount = kRecordValueCount + 1;
std::array<std::string_view, kCourseColumnCount> CourseColumns();

std::string CourseCsv(const ProtocolResult& run);

// fluxes.csv, one row a segment: its number, the time it starts, what
// changed then, the time of the fluxes (its end), then the flux cells
// (FluxCellName) of every table, ion and pathway; empty cells where the
// fluxes faulted.
inline constexpr std::array<std::string_view, 4> kFluxesLeadColumns = {"segment", "from", "change", "time"};
std::string FluxesCsv(const ProtocolResult& run);

// What run.json records besides the run itself.
struct RunContext {
  std::string program = "cellrun";
  std::string version;
  std::string baseFile;
  std::string protocolFile;  // "" for a plain run
};

// run.json: the program and its version, the base file and its parameters,
// the protocol (its text and its events), the segments, the outcome.
std::string RunJson(const Parameters& base, const Protocol& protocol, const Schedule& schedule,
                    const ProtocolResult& run, const RunContext& context);

}  // namespace cell::protocol
