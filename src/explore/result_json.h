// The texts of cellexplore's answers: a run's Result as JSON, its time
// course as CSV, and the parameter table the page builds its sliders from.
// Every number is the shortest text that reads back as the very double.
#pragma once

#include <string>
#include <string_view>

#include "protocol/protocol_run.h"
#include "run/simulate.h"

namespace cell::explore {

// {"outcome", "faultCode", "explanation", "consoleLine", "warnings",
//  "badInitialData", "steps", "time", "columns" (kRecordValueNames),
//  "records" (one array of RecordValues per record), "final" (or null),
//  "fluxes" ({"tables", "ions", "pathways", "values"[table][ion][pathway]}
//  or null), "osor", "lowSodium" ({"t", "na"}), "range" ({"lower", "upper"}
//  after a range limit; else null)}.
std::string ResultJson(const Result& result);

// ResultJson of a protocol's run with one member more, "protocol":
// {"segments" (the segment of each record, from 1), "changes" ([{"time",
// "label"}] where a segment begins), "problem" (why the run did not reach
// its end, "" when it did)}.
std::string ProtocolResultJson(const protocol::ProtocolResult& run);

// The records as CSV: a header of kRecordValueNames, then one line per
// record, lines ending in CR LF.
std::string CourseCsv(const Result& result);

// The page's section for a parameter: "medium", "initial state", "pumps",
// "channels", "cotransport", "exchange" or "records" (hp): the table's
// groups, the transport constants told apart by what they stand for.
std::string_view SectionOf(const ParameterInfo& info);

// A slider's range for a parameter whose base value is `value`: linear, or
// logarithmic for transport constants, which span decades (its lowest
// position then stands for 0).
struct SliderRange {
  double min, max;
  bool log;
};
SliderRange SliderRangeOf(std::size_t index, double value);

// {"title", "source", "parameters": [{"name", "section", "meaning", "unit",
//  "integer", "value", "min", "max", "log", "changes" (whether a protocol
//  may change it)}, ...] in file order,
//  "limits": {"steps", "records"}}.
std::string ParameterTableJson(const Parameters& base, std::string_view source);

}  // namespace cell::explore
