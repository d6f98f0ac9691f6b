// cellbalance._core: the library API (run/simulate.h) for Python.
//
// This file converts and nothing more: parameters in, arrays of the
// Result's numbers out, ParameterError as ValueError. The package
// (python/cellbalance) turns the arrays into pandas tables under the names
// exported here, which are the C++ tables' own (kParameters,
// kRecordValueNames, the flux tables' names).
//
// Runs release the GIL. A run watches for Ctrl-C through a StepObserver:
// simulate checks Python's signals every kSignalCheckSteps steps on its own
// thread; simulate_many's workers stop at the next step once the waiting
// thread, which checks the signals between short waits, has seen one.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/shortest_text.h"
#include "protocol/protocol.h"
#include "protocol/protocol_run.h"
#include "run/flux_tables.h"
#include "run/simulate.h"
#include "sweep/store.h"  // kSchemaVersion only: the sweep database is read in Python
#ifdef CELLBALANCE_STEADY
#include "steady/cell_branch.h"
#include "steady/steady_report.h"
#include "steady/steady_state.h"
#endif

namespace py = pybind11;

namespace {

constexpr long kSignalCheckSteps = 1 << 16;  // some 10 ms of model steps
constexpr std::size_t kRowsPerTake = 16;      // rows a worker takes at a time
constexpr auto kSignalWait = std::chrono::milliseconds(50);

constexpr cell::Outcome kOutcomes[] = {cell::Outcome::kComplete, cell::Outcome::kSteady, cell::Outcome::kRangeLimit,
                                       cell::Outcome::kStopped, cell::Outcome::kFault};

// The position of `outcome` in kOutcomes (the codes of OUTCOMES).
std::int8_t OutcomeCode(cell::Outcome outcome) {
  for (std::size_t i = 0; i < std::size(kOutcomes); ++i) {
    if (kOutcomes[i] == outcome) return static_cast<std::int8_t>(i);
  }
  return static_cast<std::int8_t>(std::size(kOutcomes) - 1);
}

template <std::size_t N>
py::tuple Names(const std::array<std::string_view, N>& names) {
  py::tuple t(N);
  for (std::size_t i = 0; i < N; ++i) t[i] = py::str(names[i].data(), names[i].size());
  return t;
}

// The record plan of a run: the table when every_steps is 0; else records
// every `every_steps` steps up to `steps` steps, or until steady (steps
// then bounds the run).
cell::RecordPlan Plan(long everySteps, long steps, bool untilSteady) {
  if (everySteps <= 0) return cell::RecordPlan::Table();
  if (untilSteady) return cell::RecordPlan::UntilSteady(everySteps, steps);
  return cell::RecordPlan::Every(everySteps, steps);
}

// Ends a run on Python's thread when a signal handler raised (Ctrl-C: a
// KeyboardInterrupt), checking every kSignalCheckSteps steps with the GIL.
class SignalWatch : public cell::StepObserver {
 public:
  bool Observe(const cell::ModelState&, long step) override {
    if (step == 0 || step % kSignalCheckSteps != 0) return true;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return true;
    raised_ = true;
    PyErr_Fetch(&type_, &value_, &trace_);
    return false;
  }
  // Raises what the signal handler raised, if it did.
  void Rethrow() {
    if (!raised_) return;
    PyErr_Restore(type_, value_, trace_);
    throw py::error_already_set();
  }

 private:
  bool raised_ = false;
  PyObject *type_ = nullptr, *value_ = nullptr, *trace_ = nullptr;
};

// Ends a worker's run as soon as the flag is set.
class StopWatch : public cell::StepObserver {
 public:
  explicit StopWatch(const std::atomic<bool>& stop) : stop_(stop) {}
  bool Observe(const cell::ModelState&, long) override { return !stop_.load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>& stop_;
};

py::array_t<double> RecordArray(const std::vector<cell::Record>& records) {
  py::array_t<double> a({records.size(), cell::kRecordValueCount});
  auto out = a.mutable_unchecked<2>();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto values = cell::RecordValues(records[i]);
    for (std::size_t j = 0; j < values.size(); ++j) out(i, j) = values[j];
  }
  return a;
}

py::array_t<double> FluxArray(const cell::FluxTables& f) {
  py::array_t<double> a({cell::kFluxTableCount, cell::kIonCount, cell::kPathwayCount});
  auto out = a.mutable_unchecked<3>();
  for (std::size_t t = 0; t < cell::kFluxTableCount; ++t) {
    for (std::size_t i = 0; i < cell::kIonCount; ++i) {
      for (std::size_t p = 0; p < cell::kPathwayCount; ++p) out(t, i, p) = f[t][i][p];
    }
  }
  return a;
}

// The parameters read, or ValueError with the reader's words.
cell::Parameters Unwrap(cell::ParameterReading reading) {
  if (!reading.parameters) throw py::value_error(reading.explanation);
  return *std::move(reading.parameters);
}

// The bytes of the file at `path` (a str or os.PathLike), opened by Python,
// so that a file that cannot be read raises Python's own OSError with its
// name.
std::string ReadBytes(const py::object& path) {
  py::object file = py::module_::import("io").attr("open")(path, "rb");
  py::bytes bytes;
  try {
    bytes = file.attr("read")();
  } catch (...) {
    file.attr("close")();
    throw;
  }
  file.attr("close")();
  return std::string(bytes);
}

// Reads the parameter file at `path` (a str or os.PathLike): Python opens
// it, so that a file that cannot be read raises Python's own OSError with
// its name; the reader's messages say "datap.txt", the name cellbalance
// reads, which is replaced by `path`.
cell::Parameters ReadFile(const py::object& path) {
  const std::string bytes = ReadBytes(path);
  cell::ParameterReading reading = cell::ReadParameters(bytes);
  constexpr std::string_view kName = "datap.txt";
  if (!reading.parameters && reading.explanation.starts_with(kName)) {
    const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
    reading.explanation.replace(0, kName.size(), name);
  }
  return Unwrap(std::move(reading));
}

py::object ParameterValue(const cell::Parameters& p, std::size_t index) {
  const double v = p.values[index];
  if (cell::kParameters[index].isInteger()) return py::int_(static_cast<long>(v));
  return py::float_(v);
}

// A value from Python: a real number (bool refused, which is surely a slip).
double ToValue(std::string_view name, const py::handle& value) {
  if (py::isinstance<py::bool_>(value) || !(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value) ||
                                            PyNumber_Check(value.ptr()))) {
    throw py::type_error(std::string(name) + " = " + std::string(py::str(py::repr(value))) + ": not a number");
  }
  return value.cast<double>();
}

// A time or a number from Python as the protocol text gives it: an int in
// its digits, a float in its shortest text, which reads back as exactly
// that double (so a time is judged on the step grid as a file's is).
std::string NumberText(std::string_view what, const py::handle& value) {
  if (py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value)) return py::str(value);
  return cell::ShortestText(ToValue(what, value));
}

// Reads the protocol file at `path` (a str or os.PathLike): Python opens
// it, as ReadFile does, and the messages name `path`.
cell::protocol::Protocol ReadProtocol(const py::object& path) {
  const std::string bytes = ReadBytes(path);
  const std::string name = py::str(py::module_::import("os").attr("fspath")(path));
  return cell::protocol::ParseProtocol(bytes, name);
}

// Ctrl-C during a protocol run: the progress calls check Python's signals
// and end the run with this, which carries what the handler raised.
struct Interrupted {};

// Runs `protocol` on `base` with the GIL released; Python's signals are
// checked at every progress call (some 10 ms of model steps).
cell::protocol::ProtocolResult RunProtocol(const cell::Parameters& base, const cell::protocol::Protocol& protocol,
                                           const std::string& name) {
  const cell::protocol::Schedule schedule = cell::protocol::Resolve(protocol, base, name);
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  cell::protocol::RunOptions options;
  options.progress = [&](long) {
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return;
    PyErr_Fetch(&type, &value, &trace);
    throw Interrupted{};
  };
  try {
    py::gil_scoped_release release;
    return cell::protocol::RunSchedule(schedule, options);
  } catch (const Interrupted&) {
    PyErr_Restore(type, value, trace);
    throw py::error_already_set();
  }
}

#ifdef CELLBALANCE_STEADY
// A steady state as cellsteady reports it: found, failure, values (the
// seven of STEADY_COLUMNS), eigenvalues (complex, largest real part
// first), stable, slowest_relaxation_time, the Euler step's length,
// largest factor and stability, fluxes (table, ion, pathway), the solver's
// residual, iterations, evaluations and settled_steps, and text (what
// cellsteady prints).
py::dict SteadyDict(const cell::steady::SteadyState& s, const std::string& title) {
  py::dict d;
  d["found"] = s.found;
  d["failure"] = s.failure;
  d["text"] = cell::steady::SteadyText(s, title);
  d["evaluations"] = s.evaluations;
  if (!s.found) return d;
  const auto values = cell::steady::SteadyValues(s.state);
  d["values"] = py::array_t<double>(values.size(), values.data());
  const cell::steady::Stability& st = s.stability;
  py::array_t<std::complex<double>> eigenvalues(st.eigenvalues.size());
  for (std::size_t i = 0; i < st.eigenvalues.size(); ++i) eigenvalues.mutable_at(i) = st.eigenvalues[i];
  d["eigenvalues"] = eigenvalues;
  d["stable"] = st.stable;
  d["slowest_relaxation_time"] = st.slowestRelaxationTime ? py::object(py::float_(*st.slowestRelaxationTime)) : py::none();
  d["euler_step_length"] = st.stepLength;
  d["euler_factor"] = st.eulerFactor;
  d["euler_step_stable"] = st.eulerStable;
  d["fluxes"] = FluxArray(s.fluxes);
  d["residual"] = s.residual;
  d["iterations"] = s.iterations;
  d["settled_steps"] = s.settledSteps;
  return d;
}

py::dict SteadyState(const cell::Parameters& p) {
  cell::steady::SteadyState s;
  {
    py::gil_scoped_release release;
    s = cell::steady::FindSteadyState(p);
  }
  return SteadyDict(s, p.title);
}

// The branch as branch.csv holds it: parameter (its values), columns and
// values (BranchNumberColumns, a row a point), points (the point column),
// with start (the steady state at FROM), reached_end, stop and
// evaluations.
py::dict Continuation(const cell::Parameters& p, std::string_view name, double from, double to) {
  if (from == to) throw py::value_error("the branch needs its two ends to differ");
  cell::steady::CellBranch b;
  std::vector<std::vector<double>> rows;
  {
    py::gil_scoped_release release;
    b = cell::steady::FollowCellBranch(p, name, from, to);
    if (b.system) {
      for (const cell::steady::BranchPoint& point : b.branch.points) {
        rows.push_back(cell::steady::BranchNumbers(point, *b.system));
      }
    }
  }
  const std::vector<std::string> columns = cell::steady::BranchNumberColumns();
  py::array_t<double> parameter(b.branch.points.size());
  py::array_t<double> values({rows.size(), columns.size()});
  auto out = values.mutable_unchecked<2>();
  py::list kinds;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    parameter.mutable_at(i) = b.branch.points[i].p;
    for (std::size_t j = 0; j < columns.size(); ++j) out(i, j) = rows[i][j];
    const std::string_view kind = cell::steady::PointKindName(b.branch.points[i].kind);
    kinds.append(py::str(kind.data(), kind.size()));
  }
  cell::Parameters first = p;
  first.Set(name, from);
  py::dict d;
  d["start"] = SteadyDict(b.start, first.title);
  d["parameter"] = parameter;
  d["columns"] = columns;
  d["values"] = values;
  d["points"] = kinds;
  d["reached_end"] = b.branch.reachedEnd;
  d["stop"] = b.branch.stop;
  d["evaluations"] = b.branch.evaluations;
  return d;
}
#endif

// The outcome of each row of simulate_many, filled by the workers.
struct ManyResults {
  explicit ManyResults(py::ssize_t n)
      : outcome(n), faultCode(n), records(n), steps(n),
        finalValues({n, static_cast<py::ssize_t>(cell::kRecordValueCount)}), lowSodiumTime(n), osor(n) {}
  py::array_t<std::int8_t> outcome;
  py::array_t<std::int32_t> faultCode, records;
  py::array_t<std::int64_t> steps;
  py::array_t<double> finalValues, lowSodiumTime, osor;
};

// Runs every row of `values` (rows x columns, column j the values of
// parameter indices[j]) on `base`, on `threads` threads with the GIL
// released; calls progress(done, total) between waits and at the end.
py::dict SimulateMany(const cell::Parameters& base, const std::vector<std::size_t>& indices,
                      const py::array_t<double, py::array::c_style | py::array::forcecast>& values, long everySteps,
                      long steps, bool untilSteady, unsigned threads, const py::object& progress) {
  if (values.ndim() != 2 || static_cast<std::size_t>(values.shape(1)) != indices.size()) {
    throw py::value_error("values must be a table of one column per parameter");
  }
  for (std::size_t index : indices) {
    if (index >= cell::kParameterCount) throw py::value_error("no parameter at index " + std::to_string(index));
  }
  const std::size_t rows = static_cast<std::size_t>(values.shape(0));
  const double* in = values.data();
  const std::size_t columns = indices.size();
  // Every value checked before any run, so that a bad row is an error of
  // the call with its row and parameter named, not an outcome.
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      try {
        cell::CheckValue(indices[c], in[r * columns + c]);
      } catch (const cell::ParameterError& e) {
        throw py::value_error("row " + std::to_string(r) + ": " + e.what());
      }
    }
  }

  ManyResults out(static_cast<py::ssize_t>(rows));
  struct Views {
    std::int8_t* outcome;
    std::int32_t *faultCode, *records;
    std::int64_t* steps;
    double *finalValues, *lowSodiumTime, *osor;
  } views{out.outcome.mutable_data(),     out.faultCode.mutable_data(),     out.records.mutable_data(),
          out.steps.mutable_data(),       out.finalValues.mutable_data(), out.lowSodiumTime.mutable_data(),
          out.osor.mutable_data()};
  const cell::RecordPlan plan = Plan(everySteps, steps, untilSteady);
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t running = 0;
  std::exception_ptr failure;

  auto work = [&] {
    StopWatch watch(stop);
    cell::SimulateOptions options;
    options.plan = plan;
    options.observer = &watch;
    cell::Parameters p = base;
    try {
      while (!stop.load(std::memory_order_relaxed)) {
        const std::size_t first = next.fetch_add(kRowsPerTake);
        if (first >= rows) break;
        const std::size_t last = std::min(rows, first + kRowsPerTake);
        for (std::size_t r = first; r < last; ++r) {
          for (std::size_t c = 0; c < columns; ++c) p.values[indices[c]] = in[r * columns + c];
          const cell::Result result = cell::Simulate(p, options);
          views.outcome[r] = OutcomeCode(result.outcome);
          views.faultCode[r] = result.faultCode;
          views.records[r] = static_cast<std::int32_t>(result.records.size());
          views.steps[r] = result.steps;
          double* f = views.finalValues + r * cell::kRecordValueCount;
          if (result.final) {
            const auto v = cell::RecordValues(*result.final);
            std::copy(v.begin(), v.end(), f);
          } else {
            std::fill(f, f + cell::kRecordValueCount, nan);
          }
          views.lowSodiumTime[r] = result.lowSodium ? result.lowSodium->t : nan;
          views.osor[r] = result.osor ? *result.osor : nan;
        }
        done.fetch_add(last - first, std::memory_order_relaxed);
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };

  const unsigned count = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, rows)));
  std::vector<std::thread> workers;
  // Joins the workers on every way out, after telling them to stop when
  // the way out is an exception.
  struct Join {
    std::vector<std::thread>& workers;
    std::atomic<bool>& stop;
    bool normal = false;
    ~Join() {
      if (!normal) stop = true;
      py::gil_scoped_release release;
      for (std::thread& t : workers) t.join();
    }
  } join{workers, stop};
  for (unsigned i = 0; i < count; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++running;
    }
    workers.emplace_back(work);
  }

  for (;;) {
    bool all;
    {
      py::gil_scoped_release release;
      std::unique_lock<std::mutex> lock(mutex);
      all = finished.wait_for(lock, kSignalWait, [&] { return running == 0; });
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress.is_none()) progress(done.load(), rows);
    if (all) break;
  }
  join.normal = true;
  if (failure) std::rethrow_exception(failure);

  py::dict d;
  d["outcome"] = out.outcome;
  d["fault_code"] = out.faultCode;
  d["records"] = out.records;
  d["steps"] = out.steps;
  d["final"] = out.finalValues;
  d["low_sodium_time"] = out.lowSodiumTime;
  d["osor"] = out.osor;
  return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The cellbalance simulator's library, as the cellbalance package uses it.";
  py::register_exception_translator([](std::exception_ptr e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const cell::ParameterError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    } catch (const cell::protocol::ProtocolError& error) {
      PyErr_SetString(PyExc_ValueError, error.what());
    }
  });

  {
    std::vector<std::string_view> names, meanings, units;
    py::list changing;
    for (std::size_t i = 0; i < cell::kParameterCount; ++i) {
      names.push_back(cell::kParameters[i].name);
      meanings.push_back(cell::kParameters[i].meaning);
      units.push_back(cell::kParameters[i].unit);
      changing.append(cell::ChangesDuringRun(i));
    }
    m.attr("PARAMETER_NAMES") = py::tuple(py::cast(names));
    m.attr("PARAMETER_MEANINGS") = py::tuple(py::cast(meanings));
    m.attr("PARAMETER_UNITS") = py::tuple(py::cast(units));
    m.attr("PARAMETER_CHANGES_DURING_RUN") = py::tuple(changing);
  }
  m.attr("RECORD_COLUMNS") = Names(cell::kRecordValueNames);
  m.attr("FLUX_TABLES") = Names(cell::kFluxTableNames);
  m.attr("IONS") = Names(cell::kIonNames);
  m.attr("PATHWAYS") = Names(cell::kPathwayNames);
  py::list outcomes;
  for (cell::Outcome o : kOutcomes) {
    const std::string_view name = cell::OutcomeName(o);
    outcomes.append(py::str(name.data(), name.size()));
  }
  m.attr("OUTCOMES") = py::tuple(outcomes);
  m.attr("__version__") = CELLBALANCE_VERSION;
  m.attr("STEP_LENGTH") = cell::kStepLength;
  m.attr("SWEEP_SCHEMA_VERSION") = cell::sweep::kSchemaVersion;
  m.def("parameter_index", &cell::CheckedIndex, py::arg("name"));

#ifdef CELLBALANCE_STEADY
  {
    py::list names;
    for (const std::string& name : cell::steady::SteadyValueNames()) names.append(name);
    m.attr("STEADY_COLUMNS") = py::tuple(names);
  }
  // Nothing could be computed (cellsteady's exit status 1): a ValueError.
  py::register_exception<cell::steady::SteadyError>(m, "SteadyStateError", PyExc_ValueError);
  m.def("steady_state", &SteadyState, py::arg("parameters"),
        "The steady state of `parameters` as cellsteady computes it (a dict).");
  m.def("continuation", &Continuation, py::arg("parameters"), py::arg("name"), py::arg("start"), py::arg("end"),
        "The branch of steady states as parameter `name` moves from `start` to `end` (a dict).");
#endif

  py::class_<cell::Parameters>(m, "Parameters", R"doc(The title and the 24 parameters of a run, as in datap.txt.

    p = Parameters.example()            # the shipped example cell
    p = Parameters.read("datap.txt")    # a parameter file, read as cellbalance reads it
    p["beta"]                           # 0.039...; hp is an int
    q = p.replace(beta=0.0, k0=20)      # a changed copy
    p["beta"] = 0.0                     # or changed in place
    Parameters.names()                  # the 24 names in file order
    p.to_text()                         # the parameter file's text (CR LF lines)

An unknown name or a value that is not finite raises ValueError with the
words cellbalance gives ("unknown parameter 'bta' (did you mean beta?)").)doc")
      .def_static("example", &cell::Parameters::Example, "The shipped example cell (examples/datap.txt).")
      .def_static("read", &ReadFile, py::arg("path"),
                  "Reads a parameter file with cellbalance's rules. OSError (FileNotFoundError, ...) when it\n"
                  "cannot be read, ValueError naming the line and the value when a number is invalid or missing.")
      .def_static("from_text", [](const py::bytes& text) { return Unwrap(cell::ReadParameters(std::string(text))); },
                  py::arg("text"), "Reads the bytes of a parameter file, as read() does.")
      .def_static("names", [] {
        py::list names;
        for (const auto& info : cell::kParameters) names.append(py::str(info.name.data(), info.name.size()));
        return names;
      }, "The 24 parameter names in file order.")
      .def("__getitem__",
           [](const cell::Parameters& p, std::string_view name) { return ParameterValue(p, cell::CheckedIndex(name)); },
           py::arg("name"))
      .def("__setitem__",
           [](cell::Parameters& p, std::string_view name, const py::handle& value) {
             p.Set(name, ToValue(name, value));
           }, py::arg("name"), py::arg("value"))
      .def("__contains__", [](const cell::Parameters&, std::string_view name) {
        return cell::ParameterIndex(name).has_value();
      })
      .def("__iter__", [](const cell::Parameters&) {
        return py::iter(py::module_::import("cellbalance._core").attr("PARAMETER_NAMES"));
      })
      .def("__len__", [](const cell::Parameters&) { return cell::kParameterCount; })
      .def("replace",
           [](const cell::Parameters& p, const py::kwargs& changes) {
             cell::Parameters q = p;
             for (const auto& [key, value] : changes) {
               const std::string name = py::str(key);
               if (name == "title") {
                 q.title = value.cast<std::string>();
               } else {
                 q.Set(name, ToValue(name, value));
               }
             }
             return q;
           },
           "A copy with the parameters named changed: p.replace(beta=0.0, k0=20) (title= too).")
      .def_readwrite("title", &cell::Parameters::title, "The first line of the parameter file.")
      .def("to_text", &cell::ParameterFileText,
           "The whole text of a parameter file for these values (CR LF lines) that reads back bit for bit.")
      .def("to_dict", [](const cell::Parameters& p) {
        py::dict d;
        for (std::size_t i = 0; i < cell::kParameterCount; ++i) {
          d[py::str(cell::kParameters[i].name.data(), cell::kParameters[i].name.size())] = ParameterValue(p, i);
        }
        return d;
      }, "The 24 values by name, in file order.")
      .def("values", [](const cell::Parameters& p) { return py::array_t<double>(p.values.size(), p.values.data()); },
           "The 24 values in file order as a numpy array (hp as a float).")
      .def("copy", [](const cell::Parameters& p) { return p; })
      .def("__copy__", [](const cell::Parameters& p) { return p; })
      .def("__deepcopy__", [](const cell::Parameters& p, const py::object&) { return p; })
      .def("__repr__", [](const cell::Parameters& p) {
        std::string text = "Parameters(title=" + std::string(py::str(py::repr(py::str(p.title))));
        for (std::size_t i = 0; i < cell::kParameterCount; ++i) {
          text += ", " + std::string(cell::kParameters[i].name) + "=" +
                  std::string(py::str(py::repr(ParameterValue(p, i))));
        }
        return text + ")";
      })
      .def(py::self == py::self)
      .def(py::pickle([](const cell::Parameters& p) { return py::make_tuple(p.title, p.values); },
                      [](const py::tuple& t) {
                        cell::Parameters p;
                        p.title = t[0].cast<std::string>();
                        p.values = t[1].cast<std::array<double, cell::kParameterCount>>();
                        return p;
                      }));

  py::class_<cell::Result>(m, "RunResult")
      .def_property_readonly("outcome",
                             [](const cell::Result& r) { return std::string(cell::OutcomeName(r.outcome)); })
      .def_readonly("fault_code", &cell::Result::faultCode)
      .def_readonly("console_line", &cell::Result::consoleLine)
      .def_readonly("explanation", &cell::Result::explanation)
      .def_readonly("warnings", &cell::Result::warnings)
      .def_readonly("bad_initial_data", &cell::Result::badInitialData)
      .def_readonly("steps", &cell::Result::steps)
      .def_readonly("time", &cell::Result::time)
      .def("records", [](const cell::Result& r) { return RecordArray(r.records); })
      .def("record_steps",
           [](const cell::Result& r) {
             py::array_t<std::int64_t> a(r.records.size());
             for (std::size_t i = 0; i < r.records.size(); ++i) a.mutable_at(i) = r.records[i].step;
             return a;
           })
      .def("final",
           [](const cell::Result& r) -> py::object {
             if (!r.final) return py::none();
             const auto v = cell::RecordValues(*r.final);
             return py::array_t<double>(v.size(), v.data());
           })
      .def("fluxes", [](const cell::Result& r) -> py::object {
        if (!r.fluxes) return py::none();
        return FluxArray(*r.fluxes);
      })
      .def_readonly("osor", &cell::Result::osor)
      .def_property_readonly("low_sodium",
                             [](const cell::Result& r) -> py::object {
                               if (!r.lowSodium) return py::none();
                               return py::make_tuple(r.lowSodium->t, r.lowSodium->na);
                             })
      .def_property_readonly("range_interval",
                             [](const cell::Result& r) { return py::make_tuple(r.rangeLower, r.rangeUpper); })
      .def_property_readonly("resp_text", [](const cell::Result& r) { return py::bytes(r.respText); });

  m.def(
      "simulate",
      [](const cell::Parameters& p, long everySteps, long steps, bool untilSteady, bool text) {
        SignalWatch watch;
        cell::SimulateOptions options;
        options.plan = Plan(everySteps, steps, untilSteady);
        options.text = text;
        options.observer = &watch;
        cell::Result result;
        {
          py::gil_scoped_release release;
          result = cell::Simulate(p, options);
        }
        watch.Rethrow();
        return result;
      },
      py::arg("parameters"), py::arg("every_steps") = 0, py::arg("steps") = 0, py::arg("until_steady") = false,
      py::arg("text") = false);

  m.def("simulate_many", &SimulateMany, py::arg("base"), py::arg("indices"), py::arg("values"),
        py::arg("every_steps") = 0, py::arg("steps") = 0, py::arg("until_steady") = false, py::arg("threads") = 1,
        py::arg("progress") = py::none());

  namespace protocol = cell::protocol;
  py::class_<protocol::Protocol>(m, "Protocol", "A protocol as the C++ reader holds it (cellbalance.Protocol wraps it).")
      .def_static("parse", &protocol::ParseProtocol, py::arg("text"), py::arg("name"),
                  "Reads a protocol's text; ValueError naming `name`, the line and the token of a mistake.")
      .def_static("read", &ReadProtocol, py::arg("path"),
                  "Reads a protocol file: OSError when it cannot be read, ValueError for a mistake.")
      .def_readonly("text", &protocol::Protocol::text)
      .def_readonly("until_steady", &protocol::Protocol::untilSteady)
      .def_readonly("end_step", &protocol::Protocol::endStep)
      .def("events", [](const protocol::Protocol& p) {
        // (step, [(name, op, value), ...], record_every steps or None, line)
        py::list events;
        for (const protocol::Event& e : p.events) {
          py::list changes;
          for (const protocol::Change& c : e.changes) {
            const std::string_view name = cell::kParameters[c.index].name;
            changes.append(py::make_tuple(py::str(name.data(), name.size()), c.scale ? "*=" : "=", c.value));
          }
          events.append(py::make_tuple(e.step, changes, e.recordEvery ? py::object(py::int_(*e.recordEvery)) : py::none(),
                                       e.line));
        }
        return events;
      });

  py::class_<protocol::ProtocolBuilder>(m, "ProtocolBuilder",
                                        "Builds a protocol statement by statement under the rules of the text.")
      .def(py::init<std::string>(), py::arg("place_word") = "line")
      .def("at", [](protocol::ProtocolBuilder& b, const py::handle& time,
                    int place) { b.At(NumberText("time", time), place); }, py::arg("time"), py::arg("place"))
      .def("change", [](protocol::ProtocolBuilder& b, std::string_view name, std::string_view op,
                        const py::handle& value) { b.Change(name, op, NumberText(name, value)); },
           py::arg("name"), py::arg("op"), py::arg("value"))
      .def("record_every", [](protocol::ProtocolBuilder& b, const py::handle& spacing) {
        b.RecordEvery(NumberText("record_every", spacing));
      }, py::arg("spacing"))
      .def("end_at", [](protocol::ProtocolBuilder& b, const py::handle& time, int place) {
        b.EndAt(NumberText("time", time), place);
      }, py::arg("time"), py::arg("place"))
      .def("end_when_steady", &protocol::ProtocolBuilder::EndWhenSteady, py::arg("place"))
      .def_property_readonly("ended", &protocol::ProtocolBuilder::Ended)
      .def("finish", &protocol::ProtocolBuilder::Finish)
      .def("copy", [](const protocol::ProtocolBuilder& b) { return b; });

  py::class_<protocol::ProtocolResult>(m, "ProtocolRun")
      .def_readonly("result", &protocol::ProtocolResult::result)
      .def("record_segments",
           [](const protocol::ProtocolResult& r) {
             py::array_t<std::int32_t> a(r.recordSegments.size());
             for (std::size_t i = 0; i < r.recordSegments.size(); ++i) a.mutable_at(i) = r.recordSegments[i];
             return a;
           })
      .def("segment_ends",
           [](const protocol::ProtocolResult& r) {
             // (segment, from step, change, step, time, fluxes or None)
             py::list ends;
             for (const protocol::SegmentEnd& e : r.segmentEnds) {
               ends.append(py::make_tuple(e.segment, e.fromStep, e.change, e.step, e.time,
                                          e.fluxes ? py::object(FluxArray(*e.fluxes)) : py::none()));
             }
             return ends;
           })
      .def_readonly("end_segment", &protocol::ProtocolResult::endSegment)
      .def_readonly("problem", &protocol::ProtocolResult::problem);

  m.def("run_protocol", &RunProtocol, py::arg("parameters"), py::arg("protocol"), py::arg("name"),
        "Runs a protocol on `parameters`; `name` names the protocol in the messages.");
}
