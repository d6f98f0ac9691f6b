/*
 * Runs a stored point again and hands out its texts only if the new run matches the stored one.
 * ShowPoint reads the point, the base file and any protocol from the store, wraps the stored
 * values in a StoredPoint and passes that to RunPoint, the same function that runs a sweep's
 * points. Difference then compares both results in a fixed order and names the first mismatch,
 * which ends in an exception. Errors of the stored protocol are rethrown as std::runtime_error
 * with the store's path or the point's number added.
 */
#include "sweep/show.h"

#include <bit>
#include <stdexcept>

#include "protocol/protocol.h"
#include "sweep/parameter_file.h"

namespace cell::sweep {

namespace {

// The stored values of one point, as a source of one point.
class StoredPoint final : public PointSource {
 public:
  StoredPoint(const ParameterValues& values, DesignIdentity identity, std::uint64_t point)
      : values_(values), identity_(std::move(identity)), point_(point) {}
  // A valid point number is below the count, so the one point 41 needs a count of 42.
  std::uint64_t PointCount() const override { return point_ + 1; }
  void Values(std::uint64_t, ParameterValues& values) const override {
    // The point number is ignored, as there is one set of values; entries that are not varied keep
    // what the caller put there.
    for (const VariedParameter& v : identity_.varied) values[v.parameter] = values_[v.parameter];
  }
  DesignIdentity Identity() const override { return identity_; }

 private:
  ParameterValues values_;
  DesignIdentity identity_;
  std::uint64_t point_;
};

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool Same(const std::optional<double>& a, const std::optional<double>& b) {
  // Two unset values are the same; the values are read only when both are set.
  return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// What differs between a stored point and the same point run again, or "".
std::string Difference(const PointRun& stored, const PointRun& again) {
  const PointResult& a = stored.result;
  const PointResult& b = again.result;
  if (a.outcome != b.outcome) return "the outcome";
  if (a.faultCode != b.faultCode) return "the fault code";
  // The vector sizes are compared as well as the counts because the record loop below indexes both
  // vectors up to the stored size.
  if (a.records != b.records || stored.records.size() != again.records.size()) return "the number of records";
  if (!Same(a.t, b.t)) return "the final time";
  // A fault has no final state, so its fields are not compared.
  if (a.outcome != Outcome::kFault && a.records > 0) {
    const double* x[] = {&a.U, &a.na, &a.k, &a.l, &a.cl, &a.VA, &a.z};
    const double* y[] = {&b.U, &b.na, &b.k, &b.l, &b.cl, &b.VA, &b.z};
    for (std::size_t i = 0; i < std::size(x); ++i) {
      if (!Same(*x[i], *y[i])) return "the final state";
    }
  }
  if (a.outcome != Outcome::kFault && (!Same(a.tLow, b.tLow) || !Same(a.osor, b.osor))) return "the low-sodium time or OSOR";
  for (std::size_t r = 0; r < stored.records.size(); ++r) {
    const StoredRecord& p = stored.records[r];
    const StoredRecord& q = again.records[r];
    const double u[] = {p.t, p.U, p.na, p.k, p.l, p.cl, p.VA, p.z, p.prna, p.prk, p.prl, p.prcl};
    const double v[] = {q.t, q.U, q.na, q.k, q.l, q.cl, q.VA, q.z, q.prna, q.prk, q.prl, q.prcl};
    for (std::size_t i = 0; i < std::size(u); ++i) {
      if (!Same(u[i], v[i])) return "record " + std::to_string(r);
    }
  }
  if (stored.hasFluxes != again.hasFluxes) return "the fluxes";
  if (stored.hasFluxes) {
    for (std::size_t t = 0; t < 3; ++t) {
      for (std::size_t ion = 0; ion < 4; ++ion) {
        for (std::size_t p = 0; p < 9; ++p) {
          if (!Same(stored.fluxes[t][ion][p], again.fluxes[t][ion][p])) return "the fluxes";
        }
      }
    }
  }
  return "";
}

}  // namespace

ShownPoint ShowPoint(const SweepStore& store, std::uint64_t point) {
  const std::optional<PointRun> stored = store.ReadPoint(point);
  if (!stored) throw std::runtime_error("point " + std::to_string(point) + " is not in " + store.path());
  const SweepIdentity identity = store.Identity();
  int fault = 0;
  std::optional<ParameterSet> base = ReadParameterBytes(identity.baseFile, fault);
  if (!base) throw std::runtime_error(store.path() + ": the stored base file cannot be read (fault " + std::to_string(fault) + ")");
  // All the values come from the stored point, not the base file, which then supplies the title.
  // The varied list of the identity decides which of them the point's title names.
  base->values = stored->values;
  const StoredPoint source(stored->values, identity.design, point);
  ShownPoint shown;
  std::optional<protocol::Protocol> protocol;
  if (identity.protocol) {
    try {
      protocol = protocol::ParseProtocol(*identity.protocol, "the stored protocol");
    } catch (const protocol::ProtocolError& e) {
      throw std::runtime_error(store.path() + ": " + e.what());
    }
    shown.course = true;
  }
  PointRun again;
  try {
    // The steady state is not asked for, since Difference does not compare one.
    again = RunPoint(*base, source, point, &shown.datap, &shown.resp, protocol ? &*protocol : nullptr);
  } catch (const protocol::ProtocolError& e) {
    throw std::runtime_error("point " + std::to_string(point) + ": " + e.what());
  }
  const std::string difference = Difference(*stored, again);
  if (!difference.empty()) {
    throw std::runtime_error("point " + std::to_string(point) + " of " + store.path() +
                             " does not reproduce the stored result: " + difference +
                             " differs (was the database written by another version or changed?)");
  }
  return shown;
}

}  // namespace cell::sweep
