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
    """

    __slots__ = ("parameters", "_raw", "_text", "_course", "_fluxes")

    def __init__(self, parameters: Parameters, raw: _core.RunResult, text: bool = False):
        self.parameters = parameters
        self._raw = raw
        self._text = text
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
            self._course = pd.DataFrame(values[:, 1:], index=index, columns=list(_core.RECORD_COLUMNS[1:]))
        return self._course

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
            index = pd.MultiIndex.from_product([_core.IONS, _core.PATHWAYS], names=["ion", "pathway"])
            columns = {name: tables[i].reshape(-1) for i, name in enumerate(_core.FLUX_TABLES)}
            self._fluxes = pd.DataFrame(columns, index=index)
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
        the membrane potential (mV); the relative volume (V/A)*1000.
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
    """
    if not isinstance(parameters, Parameters):
        raise TypeError(f"parameters must be cellbalance.Parameters, not {type(parameters).__name__}")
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
