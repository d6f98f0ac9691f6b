/*
 * Turns a request body into a RunRequest, or throws RequestError with the reason. The body is
 * parsed to a JSON tree, the parameters are laid over a copy of the base, and then either a record
 * plan or a protocol is read. The order matters because a protocol is resolved against the
 * finished parameters. Errors of the JSON reader, the parameters and the protocol are rethrown as
 * RequestError with their words kept, so a caller has one type to catch. Step and record counts
 * are bounded here, before anything is simulated.
 */
#include "explore/run_request.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "explore/json.h"

namespace cell::explore {

namespace {

// Refuses a misspelt member instead of ignoring it, which would quietly run something other than
// what was asked. The list of known names is gathered in the same pass, for the message.
void RefuseOtherMembers(const JsonValue& object, std::string_view where,
                        std::initializer_list<std::string_view> known) {
  for (const auto& [name, value] : object.object) {
    bool found = false;
    std::string list;
    for (const std::string_view k : known) {
      found = found || name == k;
      list += (list.empty() ? "" : ", ") + std::string(k);
    }
    if (!found) throw RequestError(std::string(where) + ": unknown member \"" + name + "\" (known: " + list + ")");
  }
}

// A whole number of steps in 1..kMaxSteps.
long Steps(const JsonValue& value, std::string_view where) {
  // The range is tested before the cast, so the double always fits a long. 1e3 is accepted as
  // 1000, while 2.5 and 0 are refused.
  if (value.kind != JsonValue::Kind::kNumber || value.number != std::floor(value.number) || value.number < 1 ||
      value.number > static_cast<double>(kMaxSteps)) {
    throw RequestError(std::string(where) + " must be a whole number of steps from 1 to " +
                       std::to_string(kMaxSteps));
  }
  return static_cast<long>(value.number);
}

// Without "every" the only plan possible is the default table, so {} and {"untilSteady": false}
// both give it. With "every", an end is needed too: a step count, the steady state, or both.
RecordPlan ReadPlan(const JsonValue& record) {
  if (record.kind != JsonValue::Kind::kObject) throw RequestError("record must be an object");
  RefuseOtherMembers(record, "record", {"every", "steps", "untilSteady"});
  const JsonValue* every = record.Find("every");
  const JsonValue* steps = record.Find("steps");
  const JsonValue* untilSteady = record.Find("untilSteady");
  if (untilSteady != nullptr && untilSteady->kind != JsonValue::Kind::kBool) {
    throw RequestError("record.untilSteady must be true or false");
  }
  const bool steady = untilSteady != nullptr && untilSteady->boolean;
  if (every == nullptr) {
    if (steps != nullptr || steady) throw RequestError("record.every is needed with record.steps or untilSteady");
    return RecordPlan::Table();
  }
  const long e = Steps(*every, "record.every");
  if (steps == nullptr && !steady) throw RequestError("record.steps is needed with record.every");
  // A run until steady may leave out its step count and is then bounded by kMaxSteps.
  const long s = steps != nullptr ? Steps(*steps, "record.steps") : kMaxSteps;
  // The one added is the record at the start: every 20 over 2000 steps gives 101. Until steady
  // without steps, every 100 would give 20001 and is refused, while 101 gives 19802 and passes.
  if (s / e + 1 > kMaxRecords) {
    throw RequestError("record.steps / record.every gives more than " + std::to_string(kMaxRecords) +
                       " records: record less often");
  }
  return steady ? RecordPlan::UntilSteady(e, s) : RecordPlan::Every(e, s);
}

// The protocol's text, parsed and resolved, within the bounds of a run.
protocol::Schedule ReadSchedule(const JsonValue& text, const Parameters& parameters) {
  if (text.kind != JsonValue::Kind::kString) throw RequestError("protocol must be a string (cellrun's protocol text)");
  protocol::Schedule schedule;
  try {
    schedule = protocol::Resolve(protocol::ParseProtocol(text.string, "protocol"), parameters, "protocol");
  } catch (const protocol::ProtocolError& e) {
    throw RequestError(e.what());
  }
  // An open-ended run is cut to the limit first, so the check below refuses only protocols that
  // name a later end themselves.
  if (schedule.untilSteady) schedule.endStep = std::min(schedule.endStep, kMaxSteps);
  if (schedule.endStep > kMaxSteps) {
    throw RequestError("the protocol ends after " + std::to_string(schedule.endStep) + " steps, more than " +
                       std::to_string(kMaxSteps));
  }
  long every = schedule.recordEvery;
  // Takes the shortest recording interval found anywhere and applies it to the whole run, so the
  // estimate errs on the high side. With an end at step 2000, a shortest interval of 20 and 3
  // events it is 100 + 3 + 2 = 105 records.
  for (const protocol::ResolvedEvent& event : schedule.events) every = std::min(every, event.recordEvery.value_or(every));
  if (schedule.endStep / every + static_cast<long>(schedule.events.size()) + 2 > kMaxRecords) {
    throw RequestError("the protocol's records would be more than " + std::to_string(kMaxRecords) +
                       ": record less often");
  }
  return schedule;
}

}  // namespace

RunRequest ReadRunRequest(std::string_view body, const Parameters& base) {
  JsonValue root;
  try {
    root = ParseJson(body);
  } catch (const JsonError& e) {
    throw RequestError(e.what());
  }
  if (root.kind != JsonValue::Kind::kObject) throw RequestError("the request must be a JSON object");
  RefuseOtherMembers(root, "the request", {"parameters", "record", "protocol"});

  RunRequest request;
  // Starting from a full copy leaves the caller's base untouched and gives every parameter a
  // value, even for the body {}.
  request.parameters = base;
  if (const JsonValue* parameters = root.Find("parameters")) {
    if (parameters->kind != JsonValue::Kind::kObject) throw RequestError("parameters must be an object");
    for (const auto& [name, value] : parameters->object) {
      if (value.kind != JsonValue::Kind::kNumber) {
        throw RequestError(name + " must be a number, not " + std::string(JsonKindName(value.kind)));
      }
      try {
        request.parameters.Set(name, value.number);
      } catch (const ParameterError& e) {
        throw RequestError(e.what());
      }
    }
  }
  const JsonValue* protocol = root.Find("protocol");
  if (const JsonValue* record = root.Find("record")) {
    // A protocol says its own records and end, so a plan beside it would contradict it or be
    // ignored.
    if (protocol != nullptr) throw RequestError("record and protocol together: say the records in the protocol");
    request.plan = ReadPlan(*record);
  }
  // Must follow the loop over the parameters, since resolving uses their values as the request
  // sets them.
  if (protocol != nullptr) request.schedule = ReadSchedule(*protocol, request.parameters);
  return request;
}

}  // namespace cell::explore
