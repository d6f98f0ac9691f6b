/*
 * Turns a protocol run into the text of its three files and hands each back as a string; nothing
 * here opens a file. The two CSV writers emit a header line and then one line a record or segment
 * end, and their header loops and value loops run in the same order, which is what keeps names and
 * cells aligned. The JSON writer glues its object together by hand, so the order of the appends,
 * the commas and the indentation are all part of the format.
 */
#include "protocol/run_files.h"

#include "base/csv.h"
#include "base/json_text.h"
#include "base/shortest_text.h"
#include "model/parameters.h"

namespace cell::protocol {

// Value 0 stays in front and "segment" takes the second place, so value i goes to column i + 1
// from i = 1 on: value 3 stands in column 4. CourseCsv writes its cells with the same shift, so
// the two must change together.
std::array<std::string_view, kCourseColumnCount> CourseColumns() {
  std::array<std::string_view, kCourseColumnCount> columns{};
  columns[0] = kRecordValueNames[0];
  columns[1] = "segment";
  for (std::size_t i = 1; i < kRecordValueCount; ++i) columns[i + 1] = kRecordValueNames[i];
  return columns;
}

std::string CourseCsv(const ProtocolResult& run) {
  std::string out;
  for (const std::string_view column : CourseColumns()) {
    out += (out.empty() ? "" : ",") + std::string(column);
  }
  out += "\n";
  const std::vector<Record>& records = run.result.records;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::array<double, kRecordValueCount> values = RecordValues(records[r]);
    AppendShortestText(out, values[0]);
    // recordSegments runs parallel to records: entry r belongs to record r, and the index is not
    // checked, so it must be at least as long.
    out += "," + std::to_string(run.recordSegments[r]);
    for (std::size_t i = 1; i < kRecordValueCount; ++i) {
      out += ",";
      AppendShortestText(out, values[i]);
    }
    out += "\n";
  }
  return out;
}

std::string FluxesCsv(const ProtocolResult& run) {
  std::string out;
  for (const std::string_view column : kFluxesLeadColumns) out += (out.empty() ? "" : ",") + std::string(column);
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    for (std::size_t i = 0; i < kIonCount; ++i) {
      // Tables outermost, pathways innermost: 3 * 4 * 9 = 108 flux columns after the 4 lead
      // columns, 112 in all. The value loops below must keep this nesting.
      for (std::size_t p = 0; p < kPathwayCount; ++p) out += "," + FluxCellName(t, i, p);
    }
  }
  out += "\n";
  for (const SegmentEnd& end : run.segmentEnds) {
    // The change is the one free text in the row, so it alone goes through CsvField.
    out += std::to_string(end.segment) + "," + TimeOfStep(end.fromStep) + "," + CsvField(end.change) + ",";
    AppendShortestText(out, end.time);
    for (std::size_t t = 0; t < kFluxTableCount; ++t) {
      for (std::size_t i = 0; i < kIonCount; ++i) {
        for (std::size_t p = 0; p < kPathwayCount; ++p) {
          // The comma is written even when the fluxes are absent, so such a row still has its 112
          // cells, the last 108 empty.
          out += ",";
          if (end.fluxes) AppendShortestText(out, (*end.fluxes)[t][i][p]);
        }
      }
    }
    out += "\n";
  }
  return out;
}

namespace {

// `indent` is the indentation of the line the object starts on: members stand two spaces deeper
// and the closing brace stands at `indent` itself. With the title always first, each parameter can
// begin with a comma.
std::string ParametersJson(const Parameters& p, const std::string& indent) {
  std::string j = "{\n" + indent + "  \"title\": " + JsonString(p.title);
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    j += ",\n" + indent + "  " + JsonString(std::string(kParameters[i].name)) + ": " + JsonNumber(p.values[i]);
  }
  return j + "\n" + indent + "}";
}

// Each pair is an index into kParameters, used unchecked, and a value. An empty list gives "{}".
std::string ValuesJson(const std::vector<std::pair<std::size_t, double>>& values) {
  std::string j = "{";
  for (std::size_t k = 0; k < values.size(); ++k) {
    j += (k ? ", " : "") + JsonString(std::string(kParameters[values[k].first].name)) + ": " +
         JsonNumber(values[k].second);
  }
  return j + "}";
}

// Converts a spacing in steps to time, and an absent spacing to null.
std::string SpacingJson(std::optional<long> steps) {
  return steps ? JsonNumber(static_cast<double>(*steps) * kStepLength) : "null";
}

}  // namespace

std::string RunJson(const Parameters& base, const Protocol& protocol, const Schedule& schedule,
                    const ProtocolResult& run, const RunContext& context) {
  const Result& r = run.result;
  std::string j = "{\n";
  j += "  \"program\": " + JsonString(context.program) + ",\n";
  j += "  \"version\": " + JsonString(context.version) + ",\n";
  j += "  \"base\": " + JsonString(context.baseFile) + ",\n";
  j += "  \"parameters\": " + ParametersJson(base, "  ") + ",\n";
  j += "  \"protocol\": {\n";
  // An empty protocolFile marks a plain run: file and text both become null, whatever
  // protocol.text holds.
  j += "    \"file\": " + (context.protocolFile.empty() ? "null" : JsonString(context.protocolFile)) + ",\n";
  j += "    \"text\": " + (context.protocolFile.empty() ? "null" : JsonString(protocol.text)) + ",\n";
  j += "    \"record_every\": " + SpacingJson(schedule.recordEvery) + ",\n";
  // endStep is read only when the run has a fixed end.
  j += "    \"end\": " + (schedule.untilSteady ? std::string("\"steady\"") : TimeOfStep(schedule.endStep)) + ",\n";
  j += "    \"changes\": [";
  bool first = true;
  for (const Event& event : protocol.events) {
    std::vector<std::pair<std::size_t, double>> values;
    for (const Change& change : event.changes) values.emplace_back(change.index, change.value);
    j += std::string(first ? "" : ",") + "\n      {\"time\": " + TimeOfStep(event.step) +
         ", \"line\": " + std::to_string(event.line) + ", \"label\": " + JsonString(ChangesLabel(event)) +
         ", \"record_every\": " + SpacingJson(event.recordEvery) + "}";
    first = false;
  }
  // Without events the bracket closes on the same line, as "[]"; otherwise it gets a line of its
  // own.
  j += first ? "]\n" : "\n    ]\n";
  j += "  },\n";
  j += "  \"segments\": [";
  // Counts the segments written so far and serves both as the index into segmentLabels and, plus
  // 1, as the segment's number. The calls of segment() must therefore come in segment order, and
  // segmentLabels needs an entry for each.
  std::size_t label = 0;
  const auto segment = [&](long step, const std::vector<std::pair<std::size_t, double>>& values) {
    j += std::string(label ? "," : "") + "\n    {\"segment\": " + std::to_string(label + 1) +
         ", \"from\": " + TimeOfStep(step) + ", \"label\": " + JsonString(schedule.segmentLabels[label]) +
         ", \"sets\": " + ValuesJson(values) + "}";
    ++label;
  };
  std::vector<std::pair<std::size_t, double>> startValues;
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    // The comparison is exact, so the first segment lists just the parameters whose starting value
    // differs from the base file's.
    if (schedule.start.values[i] != base.values[i]) startValues.emplace_back(i, schedule.start.values[i]);
  }
  // Written even when nothing was changed ("sets": {}), so the array is never empty and its
  // closing needs no special case.
  segment(0, startValues);
  for (const ResolvedEvent& event : schedule.events) {
    // An event that sets no parameter starts no segment and so uses up no number or label.
    if (!event.values.empty()) segment(event.step, event.values);
  }
  j += "\n  ],\n";
  j += "  \"outcome\": {\n";
  j += "    \"name\": " + JsonString(std::string(OutcomeName(r.outcome))) + ",\n";
  j += "    \"time\": " + JsonNumber(r.time) + ",\n";
  j += "    \"steps\": " + std::to_string(r.steps) + ",\n";
  j += "    \"segment\": " + std::to_string(run.endSegment) + ",\n";
  j += "    \"records\": " + std::to_string(r.records.size()) + ",\n";
  j += "    \"fault_code\": " + std::to_string(r.faultCode) + ",\n";
  j += "    \"problem\": " + (run.problem.empty() ? "null" : JsonString(run.problem)) + "\n";
  j += "  }\n}\n";
  return j;
}

}  // namespace cell::protocol
