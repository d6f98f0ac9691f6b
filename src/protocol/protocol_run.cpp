/*
 * Resolves a Protocol against base parameters into a Schedule of plain values, then steps a
 * Simulation through it. Changes at step 0 are folded into the start parameters; later ones stay
 * events. The run goes from stop to stop, each the nearest of the next record, the next event and
 * the end, and records the state before an event's changes are made. Segment numbers start at 1
 * and tie together the labels, the records and the segment ends.
 */
#include "protocol/protocol_run.h"

#include <algorithm>
#include <cmath>

#include "base/shortest_text.h"
#include "model/parameters.h"

namespace cell::protocol {

Schedule Resolve(const Protocol& protocol, const Parameters& base, const std::string& fileName) {
  Schedule schedule;
  schedule.start = base;
  schedule.untilSteady = protocol.untilSteady;
  schedule.endStep = protocol.untilSteady ? RecordPlan::UntilSteady(1).steps : protocol.endStep;
  std::optional<long> every;
  // The parameters in force as the events pass, so *= works on the latest value: l0 = 10 at 0,
  // then l0 *= 0.5 at 100 and again at 200, give 5 and then 2.5.
  Parameters now = base;
  for (const Event& event : protocol.events) {
    ResolvedEvent resolved{event.step, {}, event.recordEvery, ChangesLabel(event)};
    for (const Change& change : event.changes) {
      const double value = change.scale ? now.values[change.index] * change.value : change.value;
      if (!std::isfinite(value)) {
        throw ProtocolError(fileName + " " + protocol.placeWord + " " + std::to_string(event.line) + ": " + change.text + " gives " +
                            std::string(kParameters[change.index].name) + " = " + ShortestText(value) +
                            ", not a finite number");
      }
      now.values[change.index] = value;
      resolved.values.emplace_back(change.index, value);
    }
    if (event.step == 0) {
      schedule.start = now;
      if (event.recordEvery) every = event.recordEvery;
      schedule.segmentLabels.push_back(resolved.label);
    } else {
      schedule.events.push_back(std::move(resolved));
    }
  }
  if (schedule.segmentLabels.empty()) schedule.segmentLabels.emplace_back();
  // Only events that set a value get a label, the same test by which RunSchedule opens a segment;
  // the two must agree or the labels shift.
  for (const ResolvedEvent& event : schedule.events) {
    if (!event.values.empty()) schedule.segmentLabels.push_back(event.label);
  }
  if (!every) {
    const double hp = base.values[kHpIndex];
    if (hp < 1) {
      throw ProtocolError(fileName + ": hp of the base is " + ShortestText(hp) +
                          ", so records need a spacing: give record every S");
    }
    every = static_cast<long>(hp);
  }
  schedule.recordEvery = *every;
  return schedule;
}

namespace {

constexpr long kProgressSteps = 1 << 16;

// Steps `run` up to step `target` (fewer when the run ends).
void StepTo(Simulation& run, long target, const RunOptions& options) {
  while (run.StepsMade() < target && run.Step()) {
    if (options.progress && run.StepsMade() % kProgressSteps == 0) options.progress(run.StepsMade());
  }
}

const std::string& Label(const Schedule& schedule, int segment) {
  return schedule.segmentLabels[static_cast<std::size_t>(segment - 1)];
}

std::string EndProblem(const Schedule& schedule, const ProtocolResult& out, long segmentStart) {
  const Result& r = out.result;
  std::string where = "at t = " + ShortestText(r.time) + " (step " + std::to_string(r.steps) + "), in segment " +
                      std::to_string(out.endSegment) + " (from " + TimeOfStep(segmentStart);
  const std::string& label = Label(schedule, out.endSegment);
  where += label.empty() ? ")" : ", " + label + ")";
  switch (r.outcome) {
    case Outcome::kFault:
      return "the run stopped " + where + ": " + r.explanation;
    case Outcome::kRangeLimit:
      return "the run stopped " + where + ": range limit, no potential in -6.5..0.2 balances the current";
    case Outcome::kComplete:
      // Reaching the last step is the wanted end of a run with a fixed end, but a miss for one
      // that was to become steady.
      if (schedule.untilSteady) return "not steady " + where + ", the step limit";
      return "";
    case Outcome::kSteady:
    case Outcome::kStopped:
      break;
  }
  return "";
}

}  // namespace

Parameters ParametersAfter(const Schedule& schedule, long steps) {
  Parameters p = schedule.start;
  for (const ResolvedEvent& e : schedule.events) {
    // Events are in time order, so the first one not yet in force ends the search. An event at
    // step 3000 is not in force after 3000 steps but is after 3001.
    if (e.step >= steps) break;
    for (const auto& [index, value] : e.values) p.values[index] = value;
  }
  return p;
}

ProtocolResult RunSchedule(const Schedule& schedule, const RunOptions& options) {
  ProtocolResult out;
  SimulateOptions simulateOptions;
  simulateOptions.plan = RecordPlan::Every(schedule.recordEvery, schedule.endStep);
  simulateOptions.observer = options.observer;
  Simulation run(schedule.start, simulateOptions);
  int segment = 1;
  long segmentStart = 0;
  long every = schedule.recordEvery;
  long nextRecord = every;
  std::size_t nextEvent = 0;
  // The steady test looks at records after the last change only.
  const long lastEventStep = schedule.events.empty() ? 0 : schedule.events.back().step;
  if (!run.Ended()) out.recordSegments.push_back(segment);
  while (!run.Ended() && run.StepsMade() < schedule.endStep) {
    // With no event left, endStep stands in for one; the break at endStep below then keeps
    // nextEvent from indexing past the last event.
    const long eventStep = nextEvent < schedule.events.size() ? schedule.events[nextEvent].step : schedule.endStep;
    const long target = std::min({nextRecord, eventStep, schedule.endStep});
    StepTo(run, target, options);
    if (run.Ended() || !run.Record()) break;
    out.recordSegments.push_back(segment);
    // The record at the last event is taken before its changes, so only a later record may end the
    // run.
    if (schedule.untilSteady && target > lastEventStep && run.EndIfSteady()) break;
    if (target == schedule.endStep) break;
    // A record made only for an event leaves the grid alone: with spacing 50 and a change at step
    // 120, records fall at 50, 100, 120 and 150.
    if (target == nextRecord) nextRecord += every;
    if (target == eventStep) {
      const ResolvedEvent& event = schedule.events[nextEvent++];
      if (!event.values.empty()) {
        // Taken before the Set calls below, so the fluxes belong to the parameters of the segment
        // that ends.
        out.segmentEnds.push_back({segment, segmentStart, Label(schedule, segment), run.StepsMade(), run.Time(),
                                   run.Fluxes()});
        ++segment;
        segmentStart = event.step;
        for (const auto& [index, value] : event.values) run.Set(kParameters[index].name, value);
      }
      if (event.recordEvery) {
        every = *event.recordEvery;
        nextRecord = target + every;
      }
    }
  }
  out.result = run.Finish();
  if (out.result.records.size() < out.recordSegments.size()) out.recordSegments.resize(out.result.records.size());
  out.endSegment = segment;
  out.segmentEnds.push_back(
      {segment, segmentStart, Label(schedule, segment), out.result.steps, out.result.time, out.result.fluxes});
  // Reads result and endSegment, so both must be set by now.
  out.problem = EndProblem(schedule, out, segmentStart);
  return out;
}

ProtocolResult RunProtocol(const Protocol& protocol, const Parameters& base, const std::string& fileName) {
  return RunSchedule(Resolve(protocol, base, fileName));
}

}  // namespace cell::protocol
