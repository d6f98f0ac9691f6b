/*
 * Runs the simulator in process and keeps the model's state at requested steps. Both forms of
 * RunCourse attach a CourseRecorder as the run's observer, and Course then turns the recorded
 * values and the run's outcome into a ModelCourse. The recorder refers to the caller's steps and
 * values, so both must outlive the run. Parameter and protocol errors become failed courses with
 * their message.
 */
#include "fit/model_course.h"

#include <cmath>

#include "model/model_state.h"
#include "protocol/protocol_run.h"

namespace cell::fit {

namespace {

// Copies the states of the wanted steps and ends the run after the last.
class CourseRecorder final : public StepObserver {
 public:
  CourseRecorder(const std::vector<long>& steps, std::vector<StateValues>& values)
      : steps_(steps), values_(values) {}

  bool Observe(const ModelState& s, long step) override {
    last_ = Values(s);
    // A loop, because several times may round to one step: for steps 5, 5, 8 the state at 5 is
    // stored twice. The cursor only moves forward, so steps must ascend.
    while (next_ < steps_.size() && steps_[next_] == step) {
      values_.push_back(last_);
      ++next_;
    }
    return next_ < steps_.size();
  }

  // Fills the steps the run did not reach with its last state.
  void FillFromLast() {
    while (values_.size() < steps_.size()) values_.push_back(last_);
  }
  bool Observed() const { return observed_; }

 private:
  StateValues Values(const ModelState& s) {
    observed_ = true;
    StateValues v;
    for (std::size_t q = 0; q < kQuantityCount; ++q) v[q] = QuantityOf(s, static_cast<Quantity>(q));
    return v;
  }

  const std::vector<long>& steps_;
  std::vector<StateValues>& values_;
  std::size_t next_ = 0;
  StateValues last_{};
  bool observed_ = false;
};

// The course of a run that `recorder` watched and that ended as `result` says.
ModelCourse Course(CourseRecorder& recorder, std::vector<StateValues>& values, const Result& result) {
  ModelCourse course;
  if (result.outcome == Outcome::kFault) {
    course.failure = "fault " + std::to_string(result.faultCode);
    return course;
  }
  if (result.outcome == Outcome::kRangeLimit) {
    course.failure = recorder.Observed() ? "range limit" : "range limit at the initial state";
    return course;
  }
  // Must come before the move below, since it appends to the same vector through the recorder's
  // reference.
  recorder.FillFromLast();
  course.values = std::move(values);
  course.ok = true;
  return course;
}

}  // namespace

// lround takes halves away from zero, which is up for t >= 0: 2.5 step lengths give step 3.
long NearestStep(double t) { return std::lround(t / kStepLength); }

// The long factor makes the product a long, so a large hp does not overflow int where long is
// wider.
long LastStep(int hp) { return hp < 1 ? 0 : 10L * hp; }

ModelCourse RunCourse(const Parameters& p, const std::vector<long>& steps) {
  std::vector<StateValues> values;
  CourseRecorder recorder(steps, values);
  SimulateOptions options;
  options.observer = &recorder;
  Result result;
  try {
    result = Simulate(p, options);
  } catch (const ParameterError& error) {
    return {false, error.what(), {}};
  }
  return Course(recorder, values, result);
}

ModelCourse RunCourse(const Parameters& p, const std::vector<long>& steps, const protocol::Protocol& protocol) {
  std::vector<StateValues> values;
  CourseRecorder recorder(steps, values);
  protocol::RunOptions options;
  options.observer = &recorder;
  Result result;
  try {
    result = protocol::RunSchedule(protocol::Resolve(protocol, p, "the protocol"), options).result;
  } catch (const ParameterError& error) {
    return {false, error.what(), {}};
  } catch (const protocol::ProtocolError& error) {
    return {false, error.what(), {}};
  }
  return Course(recorder, values, result);
}

}  // namespace cell::fit
