// What a fit compares: the measurements against the model's time course at
// the Euler steps nearest to the measuring times, for given values of the
// fitted parameters. The course is a plain run of the base file, or a run
// of a protocol on it: the fitted values are then parameters before the
// first change (and for the whole run where the protocol does not set
// them), and the measuring times are protocol times.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit_parameters.h"
#include "fit/measurements.h"
#include "fit/model_course.h"
#include "protocol/protocol.h"
#include "run/simulate.h"

namespace cell::fit {

class FitProblem {
 public:
  // Throws UsageError, naming the data file's line, for a time beyond the
  // last Euler step of the base file's hp, and when there are fewer
  // measured values than fitted parameters (or, without a standard
  // deviation for every value, not more).
  FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data);

  // A protocol to run the base on; `protocolFile` names it in messages.
  // Throws UsageError for a time beyond the protocol's end, for the
  // protocol's mistakes on this base (ProtocolError's line), and for a
  // fitted parameter that the protocol sets (=) at time 0, whose value
  // would never act; and as above.
  struct WithProtocol {
    protocol::Protocol protocol;
    std::string file;
  };
  FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data, WithProtocol run);

  const std::vector<FitParameter>& params() const { return params_; }
  const Measurements& data() const { return data_; }
  const Parameters& base() const { return base_; }
  // The protocol the runs follow, if any.
  const std::optional<WithProtocol>& protocol() const { return protocol_; }
  std::size_t ResidualCount() const { return data_.observations.size(); }
  std::size_t ParameterCount() const { return params_.size(); }

  // The base parameters with the fitted ones set from internal coordinates.
  Parameters ParametersAt(const std::vector<double>& internal) const;

  // The weighted residuals (model - measured) / sd, or model - measured for
  // a value without sd, at internal coordinates `internal`; false (with the
  // reason in `failure`, when given) for a failed run. Counts the run.
  bool Residuals(const std::vector<double>& internal, std::vector<double>& residuals,
                 std::string* failure = nullptr) const;

  // The model's value at every observation (in observation order), or
  // nullopt for a failed run.
  std::optional<std::vector<double>> ModelValues(const std::vector<double>& internal) const;

  // The model's time course at every step from 0 to the last measured one.
  ModelCourse FullCourse(const std::vector<double>& internal) const;
  long LastMeasuredStep() const { return steps_.back(); }

  // Simulation runs made so far, by all threads.
  long Runs() const { return runs_.load(); }

 private:
  FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data,
             std::optional<WithProtocol> run);
  // The model's course at `steps` for the fitted values `internal`.
  ModelCourse CourseAt(const std::vector<double>& internal, const std::vector<long>& steps) const;

  Parameters base_;
  std::vector<FitParameter> params_;
  Measurements data_;
  std::optional<WithProtocol> protocol_;
  std::vector<long> steps_;           // the distinct steps of the data rows, ascending
  std::vector<std::size_t> rowStep_;  // for each data row, its index in steps_
  mutable std::atomic<long> runs_{0};
};

}  // namespace cell::fit
