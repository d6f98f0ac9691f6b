/*
 * Builds the answers' texts by appending to one string from front to back, with no JSON tree in
 * between. Numbers and strings in the JSON go through AppendJsonNumber and AppendJsonString, while
 * commas and brackets are written by hand, so a new member must bring its own separator.
 * ProtocolResultJson extends the text of ResultJson by reopening its last brace.
 * ParameterTableJson draws on SectionOf and SliderRangeOf for each parameter, and the CSV uses the
 * same record values and column names as the JSON.
 */
#include "explore/result_json.h"

#include "base/csv.h"
#include "base/shortest_text.h"
#include "explore/json.h"
#include "explore/run_request.h"

namespace cell::explore {

namespace {

// A record is a bare array without names: position i belongs to entry i of "columns", which keeps
// long runs compact.
void AppendRecord(std::string& out, const Record& record) {
  out += '[';
  const auto values = RecordValues(record);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonNumber(out, values[i]);
  }
  out += ']';
}

template <typename Names>
void AppendNames(std::string& out, const Names& names) {
  out += '[';
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, names[i]);
  }
  out += ']';
}

// The three name lists come first because the values are nested plain arrays. values[t][i][p] is
// found by the positions of its table, ion and pathway in those lists.
void AppendFluxes(std::string& out, const FluxTables& fluxes) {
  out += "{\"tables\":";
  AppendNames(out, kFluxTableNames);
  out += ",\"ions\":";
  AppendNames(out, kIonNames);
  out += ",\"pathways\":";
  AppendNames(out, kPathwayNames);
  out += ",\"values\":[";
  for (std::size_t t = 0; t < kFluxTableCount; ++t) {
    out += t > 0 ? ",[" : "[";
    for (std::size_t i = 0; i < kIonCount; ++i) {
      out += i > 0 ? ",[" : "[";
      for (std::size_t p = 0; p < kPathwayCount; ++p) {
        if (p > 0) out += ',';
        AppendJsonNumber(out, fluxes[t][i][p]);
      }
      out += ']';
    }
    out += ']';
  }
  out += "]}";
}

}  // namespace

// Every member is written on every run, with null where an optional part is absent, so a client
// can test the value without asking whether the name exists.
std::string ResultJson(const Result& result) {
  std::string out = "{\"outcome\":";
  AppendJsonString(out, OutcomeName(result.outcome));
  out += ",\"faultCode\":" + std::to_string(result.faultCode);
  out += ",\"explanation\":";
  AppendJsonString(out, result.explanation);
  out += ",\"consoleLine\":";
  AppendJsonString(out, result.consoleLine);
  out += ",\"warnings\":";
  AppendNames(out, result.warnings);
  out += result.badInitialData ? ",\"badInitialData\":true" : ",\"badInitialData\":false";
  out += ",\"steps\":" + std::to_string(result.steps);
  out += ",\"time\":";
  AppendJsonNumber(out, result.time);
  out += ",\"columns\":";
  AppendNames(out, kRecordValueNames);
  out += ",\"records\":[";
  for (std::size_t r = 0; r < result.records.size(); ++r) {
    if (r > 0) out += ',';
    AppendRecord(out, result.records[r]);
  }
  out += "],\"final\":";
  if (result.final) {
    AppendRecord(out, *result.final);
  } else {
    out += "null";
  }
  out += ",\"fluxes\":";
  if (result.fluxes) {
    AppendFluxes(out, *result.fluxes);
  } else {
    out += "null";
  }
  out += ",\"osor\":";
  if (result.osor) {
    AppendJsonNumber(out, *result.osor);
  } else {
    out += "null";
  }
  out += ",\"lowSodium\":";
  if (result.lowSodium) {
    out += "{\"t\":";
    AppendJsonNumber(out, result.lowSodium->t);
    out += ",\"na\":";
    AppendJsonNumber(out, result.lowSodium->na);
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"range\":";
  // The two bounds are plain numbers with no empty state, so the outcome decides whether they are
  // given.
  if (result.outcome == Outcome::kRangeLimit) {
    out += "{\"lower\":";
    AppendJsonNumber(out, result.rangeLower);
    out += ",\"upper\":";
    AppendJsonNumber(out, result.rangeUpper);
    out += '}';
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

std::string ProtocolResultJson(const protocol::ProtocolResult& run) {
  std::string out = ResultJson(run.result);
  // Relies on ResultJson ending in exactly one closing brace with nothing after it. The last
  // append below closes both "protocol" and the reopened object.
  out.pop_back();  // the closing brace
  out += ",\"protocol\":{\"segments\":[";
  for (std::size_t r = 0; r < run.recordSegments.size(); ++r) {
    if (r > 0) out += ',';
    out += std::to_string(run.recordSegments[r]);
  }
  out += "],\"changes\":[";
  // A change lies between two segments: its time is the end of segment i and its label comes from
  // segment i + 1. Ends at 10, 20 and 30 give changes at 10 and 20. Writing i + 1 < size, not i <
  // size - 1, keeps an empty list from wrapping to a huge count.
  for (std::size_t i = 0; i + 1 < run.segmentEnds.size(); ++i) {
    out += i > 0 ? ",{\"time\":" : "{\"time\":";
    AppendJsonNumber(out, run.segmentEnds[i].time);
    out += ",\"label\":";
    AppendJsonString(out, run.segmentEnds[i + 1].change);
    out += '}';
  }
  out += "],\"problem\":";
  AppendJsonString(out, run.problem);
  out += "}}";
  return out;
}

// A run without records still yields the header line. The header goes through CsvField, which the
// values do not need as they are plain numbers.
std::string CourseCsv(const Result& result) {
  std::string out;
  for (std::size_t i = 0; i < kRecordValueCount; ++i) {
    if (i > 0) out += ',';
    out += CsvField(kRecordValueNames[i]);
  }
  out += "\r\n";
  for (const Record& record : result.records) {
    const auto values = RecordValues(record);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out += ',';
      AppendShortestText(out, values[i]);
    }
    out += "\r\n";
  }
  return out;
}

// The views returned refer to string literals, so they outlive the call.
std::string_view SectionOf(const ParameterInfo& info) {
  switch (info.group) {
    case ParameterGroup::kMedium: return "medium";
    case ParameterGroup::kInitialState: return "initial state";
    case ParameterGroup::kStoichiometry: return "pumps";
    case ParameterGroup::kSteps: return "records";
    case ParameterGroup::kTransport: break;
  }
  // Transport parameters carry no finer group, so the wording of their meaning decides. The order
  // counts: a meaning that holds both "pump" and "exchange" lands in "pumps". Rewording a meaning
  // can therefore move its slider to another section.
  for (const std::string_view word : {"pump", "channel", "cotransport", "exchange"}) {
    if (info.meaning.find(word) != std::string_view::npos) {
      return word == "pump" ? "pumps" : word == "channel" ? "channels" : word;
    }
  }
  return "transport";
}

// Examples: an integer of 40 gets 1 to 400 and one of 5 gets 1 to 100. A transport constant of
// 0.02 gets 0.0002 to 2, two decades each way. Any other value of 140 gets 0 to 280.
SliderRange SliderRangeOf(std::size_t index, double value) {
  const ParameterInfo& info = kParameters[index];
  if (info.isInteger()) return {1.0, value > 10.0 ? 10.0 * value : 100.0, false};
  if (info.group == ParameterGroup::kTransport) {
    if (value > 0.0) return {value / 100.0, value * 100.0, true};
    // A base of 0 has no decades around it, and a logarithmic scale cannot start at 0, so a fixed
    // range is used.
    return {1e-8, 1e-2, true};
  }
  if (value > 0.0) return {0.0, 2.0 * value, false};
  return {0.0, info.unit.empty() ? 2.0 : 10.0, false};
}

std::string ParameterTableJson(const Parameters& base, std::string_view source) {
  std::string out = "{\"title\":";
  AppendJsonString(out, base.title);
  out += ",\"source\":";
  AppendJsonString(out, source);
  out += ",\"parameters\":[";
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const ParameterInfo& info = kParameters[i];
    const SliderRange range = SliderRangeOf(i, base.values[i]);
    out += i > 0 ? ",{\"name\":" : "{\"name\":";
    AppendJsonString(out, info.name);
    out += ",\"section\":";
    AppendJsonString(out, SectionOf(info));
    out += ",\"meaning\":";
    AppendJsonString(out, info.meaning);
    out += ",\"unit\":";
    AppendJsonString(out, info.unit);
    out += info.isInteger() ? ",\"integer\":true" : ",\"integer\":false";
    out += ",\"value\":";
    AppendJsonNumber(out, base.values[i]);
    out += ",\"min\":";
    AppendJsonNumber(out, range.min);
    out += ",\"max\":";
    AppendJsonNumber(out, range.max);
    out += range.log ? ",\"log\":true" : ",\"log\":false";
    out += ChangesDuringRun(i) ? ",\"changes\":true}" : ",\"changes\":false}";
  }
  // These are the bounds that ReadRunRequest enforces, passed on so that the page can know them
  // before it sends a run.
  out += "],\"limits\":{\"steps\":" + std::to_string(kMaxSteps) + ",\"records\":" + std::to_string(kMaxRecords) +
         "}}";
  return out;
}

}  // namespace cell::explore
