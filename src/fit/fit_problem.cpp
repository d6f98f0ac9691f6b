/*
 * Ties measurements to model runs: the constructor maps every data row to an Euler step, and the
 * const methods run the model at those steps and compare. Coordinates arrive on the optimizer's
 * scale, ParametersAt turns them into a full parameter set, and CourseAt runs the plain or the
 * protocol course and counts it. The row mapping is fixed once built, so repeated evaluations
 * share it and change nothing but the run counter.
 */
#include "base/shortest_text.h"
#include "fit/fit_problem.h"

#include "base/usage_error.h"
#include "model/parameters.h"
#include "protocol/protocol_run.h"
#include "run/simulate.h"

namespace cell::fit {

FitProblem::FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data)
    : FitProblem(std::move(base), std::move(params), std::move(data), std::nullopt) {}

// The explicit optional selects the private constructor; passing the WithProtocol itself would
// match this overload again and delegate to itself.
FitProblem::FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data, WithProtocol run)
    : FitProblem(std::move(base), std::move(params), std::move(data), std::optional<WithProtocol>(std::move(run))) {}

FitProblem::FitProblem(Parameters base, std::vector<FitParameter> params, Measurements data,
                       std::optional<WithProtocol> run)
    : base_(std::move(base)), params_(std::move(params)), data_(std::move(data)), protocol_(std::move(run)) {
  const int hp = static_cast<int>(base_.values[kHpIndex]);
  long last = LastStep(hp);
  std::string beyond = "the last Euler step of a run with hp = " + std::to_string(hp);
  std::string further = "; a larger hp in the base file reaches further";
  if (protocol_) {
    const protocol::Protocol& pr = protocol_->protocol;
    try {
      // Resolving here, before any fit, gives the last step and also brings up the protocol's
      // mistakes on this base as a usage error.
      last = protocol::Resolve(pr, base_, protocol_->file).endStep;
    } catch (const protocol::ProtocolError& error) {
      throw UsageError(error.what());
    }
    beyond = "the end of the protocol " + protocol_->file;
    further = "";
    for (const FitParameter& fitted : params_) {
      // Only an event at step 0 can hide a fitted value completely. A later change leaves it
      // acting until then, and a change that scales still builds on it.
      if (pr.events.empty() || pr.events.front().step != 0) break;
      for (const protocol::Change& change : pr.events.front().changes) {
        if (change.index == fitted.index && !change.scale) {
          throw UsageError("--fit " + fitted.name + ": the protocol " + protocol_->file + " sets " + fitted.name +
                           " at t = 0 (" + change.text + "), so a fitted value would never act");
        }
      }
    }
  }
  for (std::size_t row = 0; row < data_.t.size(); ++row) {
    const long step = NearestStep(data_.t[row]);
    if (step > last) {
      throw UsageError(data_.file + ":" + std::to_string(data_.line[row]) + ": column " + std::to_string(data_.timeColumn) + ": the time " +
                       ShortestText(data_.t[row]) + " is beyond " + beyond + " (t = " +
                       ShortestText(static_cast<double>(last) * kStepLength) + ")" + further);
    }
    // Compares with the last step only, so it counts on rows sorted by time. Rows nearest to the
    // same step share one entry: with steps of 0.1, times 1.02 and 1.04 both become step 10 and
    // the model state is taken once.
    if (steps_.empty() || steps_.back() != step) steps_.push_back(step);
    rowStep_.push_back(steps_.size() - 1);
  }
  const std::size_t n = data_.observations.size(), p = params_.size();
  // With an sd for every value, 3 values for 3 parameters are enough. Without, the residual
  // variance is divided by n - p, which must not be 0, so a fourth value is needed.
  if (n < p || (!data_.allSd && n <= p)) {
    throw UsageError(data_.file + ": " + std::to_string(n) + " measured values are too few to fit " +
                     std::to_string(p) + " parameters" +
                     (data_.allSd ? "" : " (without an sd for every value, the fit needs more values than parameters)"));
  }
}

// Takes one coordinate for each fitted parameter, in the order of params(); all other values stay
// those of the base.
Parameters FitProblem::ParametersAt(const std::vector<double>& internal) const {
  Parameters p = base_;
  for (std::size_t j = 0; j < params_.size(); ++j) p.values[params_[j].index] = params_[j].External(internal[j]);
  return p;
}

std::optional<std::vector<double>> FitProblem::ModelValues(const std::vector<double>& internal) const {
  const ModelCourse course = CourseAt(internal, steps_);
  if (!course.ok) return std::nullopt;
  std::vector<double> values;
  values.reserve(data_.observations.size());
  for (const Observation& o : data_.observations) {
    // Goes from the observation to its row, from the row to its entry in steps_, and from there to
    // the quantity in that state.
    values.push_back(course.values[rowStep_[o.row]][static_cast<std::size_t>(o.quantity)]);
  }
  return values;
}

// On a failed run the caller's residuals vector is left untouched, so its contents mean nothing
// new when the result is false.
bool FitProblem::Residuals(const std::vector<double>& internal, std::vector<double>& residuals,
                           std::string* failure) const {
  const ModelCourse course = CourseAt(internal, steps_);
  if (!course.ok) {
    if (failure != nullptr) *failure = course.failure;
    return false;
  }
  residuals.resize(data_.observations.size());
  for (std::size_t i = 0; i < data_.observations.size(); ++i) {
    const Observation& o = data_.observations[i];
    const double model = course.values[rowStep_[o.row]][static_cast<std::size_t>(o.quantity)];
    const double r = model - o.value;
    // The test on sd keeps a value without one from causing a division by zero; its residual stays
    // in the quantity's own units.
    residuals[i] = o.sd > 0 ? r / o.sd : r;
  }
  return true;
}

ModelCourse FitProblem::FullCourse(const std::vector<double>& internal) const {
  // steps_ ascends, so its last entry is the latest measured step; the + 1 makes room for step 0.
  std::vector<long> all(static_cast<std::size_t>(steps_.back() + 1));
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<long>(i);
  return CourseAt(internal, all);
}

ModelCourse FitProblem::CourseAt(const std::vector<double>& internal, const std::vector<long>& steps) const {
  // Counted before the run, so failed runs are included. The counter is atomic and mutable because
  // const methods may be called from several threads at once.
  ++runs_;
  if (protocol_) return RunCourse(ParametersAt(internal), steps, protocol_->protocol);
  return RunCourse(ParametersAt(internal), steps);
}

}  // namespace cell::fit
