"""Runs: simulate, simulate_many and the Result of a run."""

from __future__ import annotations

import math
import os
from collections.abc import Callable, Mapping
from typing import Any, NamedTuple, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._core import Parameters
from ._protocol import ChangeItem, Protocol, as_protocol

Until = Union[float, int, str, None]

# Records a run keeps at most: a plan that would make more is refused.
_MAX_RECORDS = 10_000_000


class Fault(NamedTuple):
    """The fault that ended a run: cellbalance's exit status, its console
    line ("Runtime error 200 at 0000:0000." with CR LF) and plain words."""

    code: int
    console_line: str
    explanation: str


class LowSodium(NamedTuple):
    """The first time internal sodium fell low, and its value then."""

    time: float
    sodium: float


def _steps(name: str, value: float) -> int:
    """`value` (model time) as a whole number of Euler steps of STEP_LENGTH;
    ValueError when it is not on the grid of steps or not positive."""
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError(f"{name}={value!r}: not a time")
    value = float(value)
    if not math.isfinite(value) or value <= 0:
        raise ValueError(f"{name}={value!r}: a time must be a positive number")
    steps = round(value / _core.STEP_LENGTH)
    if steps < 1 or abs(steps * _core.STEP_LENGTH - value) > 1e-9 * value:
        lower = math.floor(value / _core.STEP_LENGTH) * _core.STEP_LENGTH
        raise ValueError(
            f"{name}={value!r} is not a whole number of steps of {_core.STEP_LENGTH!r} "
            f"(the nearest times are {round(lower, 10)!r} and {round(lower + _core.STEP_LENGTH, 10)!r})"
        )
    return steps


def _plan(parameters: Parameters, record_every: Optional[float], until: Until) -> tuple[int, int, bool]:
    """(every_steps, steps, until_steady) for the library's record plan;
    (0, 0, False) is cellbalance's table."""
    if until is None:
        if record_every is not None:
            raise ValueError('record_every needs until= as well (a time, or "steady")')
        return 0, 0, False
    if isinstance(until, str):
        if until != "steady":
            raise ValueError(f'until={until!r}: give a time or "steady"')
        every = _steps("record_every", record_every) if record_every is not None else max(1, int(parameters["hp"]))
        return every, 100_000_000, True
    steps = _steps("until", until)
    if record_every is None:
        raise ValueError("until= a time needs record_every= as well")
    every = _steps("record_every", record_every)
    if steps // every + 2 > _MAX_RECORDS:
        raise ValueError(f"record_every={record_every!r} until={until!r} would make more than {_MAX_RECORDS:,} records")
    return every, steps, False


def _flux_frame(tables: np.ndarray) -> pd.DataFrame:
    """The flux tables (table, ion, pathway) as rows (ion, pathway) and a
    column a table."""
    index = pd.MultiIndex.from_product([_core.IONS, _core.PATHWAYS], names=["ion", "pathway"])
    return pd.DataFrame({name: tables[i].reshape(-1) for i, name in enumerate(_core.FLUX_TABLES)}, index=index)


class Result:
    """What one run gave.

    outcome    "complete", "steady", "range-limit", "stopped" or "fault"
    fault      a Fault (code, console_line, explanation), or None
    warnings   what the run did that was probably not meant (list of str)
    course     the records as a DataFrame: time as index, the sweep
               database's columns (potential_mv, sodium, ...,
               volume_per_anion_x1000, anion_charge, rate_sodium, ...)
    final      the state the run ended in (a Series of the same names), or None after a fault
    fluxes     the closing report's fluxes: rows (ion, pathway), columns
               net, influx, efflux; inward positive; None after a fault
    osor, low_sodium, steps, time, resp_text (bytes, with resp_text=True)
    plot()     the time course in cellplot's four panels (matplotlib)

    A protocol run also has: a `segment` column first in course (segment 1
    is the start, each time with a change starts the next); segments, one
    row a segment (from, change, time of its end); segment_fluxes, the
    fluxes at the end of each segment (rows segment, ion, pathway); the
    protocol; problem, one line when the run did not reach its end.
    """

    __slots__ = ("parameters", "protocol", "_raw", "_text", "_run", "_course", "_fluxes")

    def __init__(self, parameters: Parameters, raw: _core.RunResult, text: bool = False,
                 run: Optional[_core.ProtocolRun] = None, protocol: Optional[Protocol] = None):
        self.parameters = parameters
        self.protocol = protocol
        self._raw = raw
        self._text = text
        self._run = run
        self._course: Optional[pd.DataFrame] = None
        self._fluxes: Optional[pd.DataFrame] = None

    @property
    def outcome(self) -> str:
        return self._raw.outcome

    @property
    def fault(self) -> Optional[Fault]:
        raw = self._raw
        if raw.fault_code == 0:
            return None
        return Fault(raw.fault_code, raw.console_line, raw.explanation)

    @property
    def warnings(self) -> list[str]:
        return list(self._raw.warnings)

    @property
    def steps(self) -> int:
        """Euler steps made."""
        return self._raw.steps

    @property
    def time(self) -> float:
        """Model time after the last completed step."""
        return self._raw.time

    @property
    def bad_initial_data(self) -> bool:
        """True when an initial concentration or the volume is not positive."""
        return self._raw.bad_initial_data

    @property
    def course(self) -> pd.DataFrame:
        if self._course is None:
            values = self._raw.records()
            index = pd.Index(values[:, 0], name=_core.RECORD_COLUMNS[0])
            course = pd.DataFrame(values[:, 1:], index=index, columns=list(_core.RECORD_COLUMNS[1:]))
            if self._run is not None:
                course.insert(0, "segment", self._run.record_segments())
            self._course = course
        return self._course

    @property
    def segments(self) -> Optional[pd.DataFrame]:
        """A protocol run's segments: index segment, columns from (the time
        it starts), change ("l0 = 0, na0 = 140"; "" for a start without
        one), time (of its end: the next change, or the end of the run).
        None for a run without a protocol."""
        if self._run is None:
            return None
        ends = self._run.segment_ends()
        return pd.DataFrame(
            {
                "from": [e[1] * _core.STEP_LENGTH for e in ends],
                "change": [e[2] for e in ends],
                "time": [e[4] for e in ends],
            },
            index=pd.Index([e[0] for e in ends], name="segment"),
        )

    @property
    def segment_fluxes(self) -> Optional[pd.DataFrame]:
        """A protocol run's fluxes at the end of each segment, as fluxes
        with the segment first in the index; NaN where they fault. None for
        a run without a protocol."""
        if self._run is None:
            return None
        frames = []
        for segment, _from, _change, _step, _time, tables in self._run.segment_ends():
            if tables is None:
                tables = np.full((len(_core.FLUX_TABLES), len(_core.IONS), len(_core.PATHWAYS)), np.nan)
            frames.append(_flux_frame(tables).assign(segment=segment))
        return pd.concat(frames).set_index("segment", append=True).reorder_levels(["segment", "ion", "pathway"])

    @property
    def problem(self) -> Optional[str]:
        """A protocol run that did not reach its end: one line saying when
        and where ("the run stopped at t = 5.1 (step 51), in segment 2 ...");
        None otherwise."""
        return (self._run.problem or None) if self._run is not None else None

    @property
    def record_steps(self) -> np.ndarray:
        """The number of Euler steps made before each record."""
        return self._raw.record_steps()

    @property
    def final(self) -> Optional[pd.Series]:
        values = self._raw.final()
        return None if values is None else pd.Series(values, index=list(_core.RECORD_COLUMNS), name="final")

    @property
    def fluxes(self) -> Optional[pd.DataFrame]:
        if self._fluxes is None:
            tables = self._raw.fluxes()
            if tables is None:
                return None
            self._fluxes = _flux_frame(tables)
        return self._fluxes

    @property
    def osor(self) -> Optional[float]:
        """OSOR of the closing report; None when its denominator is 0 or after a fault."""
        return self._raw.osor

    @property
    def low_sodium(self) -> Optional[LowSodium]:
        event = self._raw.low_sodium
        return None if event is None else LowSodium(*event)

    @property
    def range_interval(self) -> Optional[tuple[float, float]]:
        """After a range limit, the bounds of the scan's last interval of U."""
        return self._raw.range_interval if self.outcome == "range-limit" else None

    @property
    def resp_text(self) -> Optional[bytes]:
        """The bytes cellbalance writes as resp.txt (simulate(..., resp_text=True)), else None."""
        return self._raw.resp_text if self._text else None

    def plot(self, fig=None):
        """The time course in cellplot's panels: internal Na, K and Cl; Li;
        the membrane potential (mV); the volume per anion (V/A)*1000.
        Returns the matplotlib Figure (a new one unless `fig` is given)."""
        from ._plot import plot_course

        return plot_course(self.course, self.parameters.title, self.outcome, fig)

    def __repr__(self) -> str:
        fault = f", fault={self._raw.fault_code}" if self._raw.fault_code else ""
        return f"<Result {self.outcome}{fault}: {len(self._raw.records())} records, {self.steps} steps>"


def simulate(
    parameters: Parameters,
    *,
    record_every: Optional[float] = None,
    until: Until = None,
    protocol: Union[Protocol, str, os.PathLike, list[ChangeItem], None] = None,
    resp_text: bool = False,
) -> Result:
    """Runs the cell of `parameters` and returns its Result.

    Without record_every and until, the run is cellbalance's: record 0, then
    one record every hp steps up to record 10, ending early at a steady
    record. With them, records are free:

        simulate(p, record_every=1.0, until=600)    # a record every 1.0 up to t = 600
        simulate(p, until="steady")                 # every hp steps until steady
        simulate(p, record_every=5.0, until="steady")

    Times are model time and must be whole numbers of steps of STEP_LENGTH
    (0.1), else ValueError. resp_text=True also makes the text of resp.txt,
    byte for byte cellbalance's (Result.resp_text). A model fault is an
    outcome of the Result, not an exception; Ctrl-C raises KeyboardInterrupt.

    protocol= runs a protocol as cellrun does (the same records, bit for
    bit those of course.csv): a protocol file's path, a cb.Protocol, or a
    list of changes in time order, which takes its end from until= and its
    spacing from record_every=:

        simulate(p, protocol="efflux.txt")
        simulate(p, protocol=cb.Protocol().scale(100, beta=0.1).end(400))
        simulate(p, protocol=[(300, "l0", 0.0), (300, "na0", 140.0)], until=600)
        simulate(p, protocol=[(100, "beta", "*=", 0.1)], record_every=1.0, until="steady")

    A mistake in the protocol raises ValueError with cellrun's words.
    """
    if not isinstance(parameters, Parameters):
        raise TypeError(f"parameters must be cellbalance.Parameters, not {type(parameters).__name__}")
    if protocol is not None:
        if resp_text:
            raise ValueError("resp_text= is for runs without a protocol (resp.txt holds cellbalance's table)")
        made, name = as_protocol(protocol, record_every, until)
        run = _core.run_protocol(parameters, made, name)
        shown = protocol if isinstance(protocol, Protocol) else Protocol._of(made, name)
        return Result(parameters, run.result, False, run, shown)
    every, steps, steady = _plan(parameters, record_every, until)
    return Result(parameters, _core.simulate(parameters, every, steps, steady, resp_text), resp_text)


def _default_threads() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def simulate_many(
    table: Union[pd.DataFrame, Mapping[str, Any]],
    threads: Optional[int] = None,
    *,
    base: Optional[Parameters] = None,
    record_every: Optional[float] = None,
    until: Until = None,
    progress: Optional[Callable[[int, int], Any]] = None,
) -> pd.DataFrame:
    """Runs one simulation per row of `table` in parallel and returns a
    DataFrame of their ends.

    table    a DataFrame, or a dict of equally long arrays, whose columns are
             parameter names; each row is a run of `base` (default: the
             example) with those values
    threads  threads to run on (default: the cores this process may use)
    record_every, until
             the record plan, as for simulate (default: cellbalance's table)
    progress called as progress(done, total) a few times a second and at the end

    The result has the table's index and columns, then those of the sweep
    database's points table: outcome, fault_code, records, steps, and the
    final state (time, potential_mv, sodium, ..., rate_chloride; NaN after
    a fault), low_sodium_time and osor (NaN when there is none). Every row
    gives what simulate gives for it, on any number of threads. A bad value
    raises ValueError naming the row before anything runs; Ctrl-C stops the
    runs and raises KeyboardInterrupt.
    """
    base = Parameters.example() if base is None else base
    if not isinstance(base, Parameters):
        raise TypeError(f"base must be cellbalance.Parameters, not {type(base).__name__}")
    frame = table if isinstance(table, pd.DataFrame) else pd.DataFrame(dict(table))
    names = [str(c) for c in frame.columns]
    if len(set(names)) != len(names):
        raise ValueError("a parameter is named twice among the columns")
    indices = [_core.parameter_index(name) for name in names]
    try:
        values = np.ascontiguousarray(frame.to_numpy(dtype=np.float64))
    except (TypeError, ValueError) as error:
        raise ValueError(f"the table's values must be numbers ({error})") from None
    threads = _default_threads() if threads is None else int(threads)
    if threads < 1:
        raise ValueError(f"threads={threads}: at least 1")
    every, steps, steady = _plan(base, record_every, until)
    raw = _core.simulate_many(base, indices, values.reshape(len(frame), len(names)), every, steps, steady, threads, progress)
    out = frame.copy()
    out["outcome"] = pd.Categorical.from_codes(raw["outcome"], categories=list(_core.OUTCOMES))
    out["fault_code"] = raw["fault_code"]
    out["records"] = raw["records"]
    out["steps"] = raw["steps"]
    for j, name in enumerate(_core.RECORD_COLUMNS):
        out[name] = raw["final"][:, j]
    out["low_sodium_time"] = raw["low_sodium_time"]
    out["osor"] = raw["osor"]
    return out
