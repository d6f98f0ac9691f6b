// What a run request of cellexplore asks for, read from its JSON body:
//
//   {"parameters": {"beta": 0.02, "hp": 40},       names not given keep the
//                                                  base file's values
//    "record": {"every": 20, "steps": 2000,        optional: by default
//               "untilSteady": false}}             cellbalance's table
//
// or, for a run through a protocol (cellrun's text, which then says the
// records and the end as well):
//
//   {"parameters": {...}, "protocol": "at 10 beta = 0\nend at 30"}
//
// Every value is checked as the library checks it (Parameters::Set), so a
// refusal has the same words as cellbalance's and the other programs'.
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include "protocol/protocol_run.h"
#include "run/simulate.h"

namespace cell::explore {

// A request that cannot be run, in plain words.
class RequestError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Bounds that keep one request to about a second of work and its answer to
// a few megabytes.
inline constexpr long kMaxSteps = 2'000'000;
inline constexpr long kMaxRecords = 20'000;

struct RunRequest {
  Parameters parameters;
  RecordPlan plan = RecordPlan::Table();
  // A protocol's run, resolved against `parameters` (plan is then unused);
  // a run until steady ends at kMaxSteps at the latest.
  std::optional<protocol::Schedule> schedule;
};

// Reads a request body. RequestError for text that is not JSON, unknown
// members, values of the wrong kind, a plan beyond the bounds; the
// ParameterError's words for a parameter name or value, the
// ProtocolError's for a protocol (its lines counted from 1).
RunRequest ReadRunRequest(std::string_view body, const Parameters& base);

}  // namespace cell::explore
