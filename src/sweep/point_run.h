// One point of a sweep, run start to end in memory: the parameter file it
// gets, its result, its time course and the fluxes of its closing report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/protocol.h"
#include "run/flux_tables.h"
#include "sweep/parameters.h"
#include "sweep/point_result.h"
#include "sweep/point_source.h"
#include "sweep/steady_point.h"

namespace cell::sweep {

// One record of the time course as the table shows it: U in mV,
// the volume per unit of anion times 1000; full double precision.
struct StoredRecord {
  double t, U, na, k, l, cl, VA, z;
  double prna, prk, prl, prcl;
};

// The value `value` of a record, in the order of kRecordValueNames
// (0 the time, 2 sodium, ..., 11 rate_chloride).
double RecordValue(const StoredRecord& record, std::size_t value);

// The records a point keeps: record 0 to record 10.
inline constexpr std::size_t kStoredRecordCount = 11;

// ProtocolError, naming `file`, unless the points of a sweep can keep the
// course of `protocol`: it ends at a time (not when steady), and its run
// of `base` makes at most kStoredRecordCount records (the record times do
// not depend on the parameters).
void CheckProtocolForSweep(const protocol::Protocol& protocol, const ParameterSet& base, const std::string& file);

// The closing report's flux tables.
using FluxValues = FluxTables;

struct PointRun {
  std::uint64_t point = 0;
  ParameterValues values{};
  PointResult result;
  std::vector<StoredRecord> records;  // the complete records, record 0 first
  bool hasFluxes = false;             // false for a fault
  FluxValues fluxes{};
  std::optional<SteadyPoint> steady;  // when the sweep keeps steady states
};

// The parameter set of point p: the base with the source's values, titled
// "<base title> [point p: name=value ...]" over the varied parameters.
ParameterSet PointParameterSet(const ParameterSet& base, const PointSource& source, std::uint64_t point);

// Runs point p as cellbalance would run it, on its parameters as numbers.
// `datap` and `resp`, when given, receive the parameter file and the result
// file; only then is a value that no parameter file can hold an error
// (ParameterError, a std::logic_error: a design must not give one).
// With a `protocol` the point runs it instead (as cellrun does), its values
// the parameters before the first change and wherever the protocol sets
// none: the records are the protocol run's, the first kStoredRecordCount of
// them, and `resp` receives its course.csv. A protocol that cannot be
// resolved on the point's values (a scaled value that is not finite)
// throws ProtocolError. With `steady`, the point's steady state is found
// too (FindSteadyPoint): of its values, or with a protocol of the values
// its run ends with.
PointRun RunPoint(const ParameterSet& base, const PointSource& source, std::uint64_t point,
                  std::string* datap = nullptr, std::string* resp = nullptr,
                  const protocol::Protocol* protocol = nullptr, bool steady = false);

// The same with the source's varied parameters (Identity().varied) given,
// for callers that run many points of one source.
PointRun RunPoint(const ParameterSet& base, const PointSource& source, const std::vector<VariedParameter>& varied,
                  std::uint64_t point, std::string* datap = nullptr, std::string* resp = nullptr,
                  const protocol::Protocol* protocol = nullptr, bool steady = false);

}  // namespace cell::sweep
