// A run of a protocol: a Simulation stepped, recorded and changed as the
// protocol says.
//
// The changes at time 0 form the parameters of the start (the run starts
// as a base file with those values would). A change at T > 0 takes effect
// after step T / 0.1: the internal amounts and the volume carry over, and
// the potential is found for the new parameters at the next step. Each time
// with a change starts a new segment (segment 1 is the start).
//
// Records: record 0; then every S steps of the spacing in force, counted
// from the time the spacing was set; one at each time with a change (the
// state the change meets, in the segment it ends); one at the end. With
// records every hp steps and no change, the records are those of
// cellbalance's table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "run/simulate.h"

namespace cell::protocol {

// A change resolved against the parameters in force: the value it sets.
struct ResolvedEvent {
  long step = 0;
  std::vector<std::pair<std::size_t, double>> values;  // (parameter, value) in order
  std::optional<long> recordEvery;
  std::string label;  // "l0 = 0, na0 = 140"; empty without a change
};

// The parameters of the start and the changes as values. ProtocolError
// (naming the line) when a scaled value is not finite, when the record
// spacing is not given and hp of `base` is below 1.
struct Schedule {
  Parameters start;
  long recordEvery = 1;
  std::vector<ResolvedEvent> events;  // the events after time 0
  std::vector<std::string> segmentLabels;  // segment 1's (the changes at 0), then one per event with a change
  bool untilSteady = false;
  long endStep = 0;  // the last step (the step limit when untilSteady)
};
Schedule Resolve(const Protocol& protocol, const Parameters& base, const std::string& fileName);

// The parameters in force after `steps` steps of the schedule's run: the
// start with every change made before then (a change at step s takes
// effect for step s + 1). After the run's last step, the values whose
// steady state its end tends to.
Parameters ParametersAfter(const Schedule& schedule, long steps);

// The fluxes at the end of a segment (the last one's at the end of the run).
struct SegmentEnd {
  int segment = 1;
  long fromStep = 0;   // where the segment starts
  std::string change;  // what changed there ("l0 = 0, na0 = 140"), as segmentLabels
  long step = 0;
  double time = 0.0;
  std::optional<FluxTables> fluxes;  // nullopt when they fault
};

struct ProtocolResult {
  Result result;                  // records, outcome, final state, closing report
  std::vector<int> recordSegments;  // the segment of each record
  std::vector<SegmentEnd> segmentEnds;
  int endSegment = 1;  // the segment the run ended in
  // The run did not reach its end (a fault, a range limit, not steady
  // within the step limit): one line saying when and where, "" otherwise.
  std::string problem;
};

struct RunOptions {
  // Called every 65,536 steps with the steps made, for progress lines.
  std::function<void(long steps)> progress;
  // Watches every step of the run (record 0, then after each Euler step);
  // returning false ends the run there, without a problem line.
  StepObserver* observer = nullptr;
};

ProtocolResult RunSchedule(const Schedule& schedule, const RunOptions& options = {});

// Resolve, then RunSchedule.
ProtocolResult RunProtocol(const Protocol& protocol, const Parameters& base, const std::string& fileName = "protocol");

}  // namespace cell::protocol
