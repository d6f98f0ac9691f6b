"""Steady states and their branches: steady_state and continuation, what
cellsteady reports."""

from __future__ import annotations

from typing import Any, Optional

import numpy as np
import pandas as pd

from . import _core
from ._core import Parameters
from ._run import _flux_frame

# The names of a steady state's values, as steady.csv and the sweep
# database name them (steady_potential_mv, steady_sodium, ...).
STEADY_COLUMNS: tuple[str, ...] = getattr(_core, "STEADY_COLUMNS", ())

SteadyStateError = getattr(_core, "SteadyStateError", ValueError)


def _solver() -> Any:
    if not hasattr(_core, "steady_state"):
        raise RuntimeError("this cellbalance was built without steady states (they need libceres-dev)")
    return _core


class SteadyState:
    """The steady state of a cell, as cellsteady reports it.

    outcome                   "steady", or "none" when no steady state was found
    failure                   why none was found (plain words), else None
    state                     a Series: potential_mv, sodium, potassium,
                              lithium, chloride, volume_per_anion_x1000,
                              anion_charge (steady.json's "state")
    eigenvalues               complex numpy array, largest real part first
    stable                    every eigenvalue's real part < 0
    slowest_relaxation_time   -1/max Re(lambda); None when unstable
    euler_step_stable         |1 + 0.1 lambda| < 1 for every eigenvalue
    euler_factor              the largest |1 + 0.1 lambda|
    fluxes                    the closing report's fluxes at the state, as
                              Result.fluxes (rows (ion, pathway), columns
                              net, influx, efflux)
    row                       steady.csv's values as a Series (steady_sodium, ...)
    residual, iterations, evaluations, settled_steps   the solver's account
    str(s)                    what cellsteady prints

    On "none" the values are None.
    """

    __slots__ = ("parameters", "_raw")

    def __init__(self, parameters: Parameters, raw: dict):
        self.parameters = parameters
        self._raw = raw

    @property
    def outcome(self) -> str:
        return "steady" if self._raw["found"] else "none"

    @property
    def failure(self) -> Optional[str]:
        return None if self._raw["found"] else self._raw["failure"]

    def _get(self, key: str) -> Any:
        return self._raw.get(key)

    @property
    def state(self) -> Optional[pd.Series]:
        values = self._get("values")
        if values is None:
            return None
        return pd.Series(values, index=[n[len("steady_"):] for n in STEADY_COLUMNS], name="steady")

    @property
    def eigenvalues(self) -> Optional[np.ndarray]:
        return self._get("eigenvalues")

    @property
    def stable(self) -> Optional[bool]:
        return self._get("stable")

    @property
    def slowest_relaxation_time(self) -> Optional[float]:
        return self._get("slowest_relaxation_time")

    @property
    def euler_step(self) -> Optional[float]:
        """The step length tested (the simulator's, 0.1)."""
        return self._get("euler_step_length")

    @property
    def euler_factor(self) -> Optional[float]:
        return self._get("euler_factor")

    @property
    def euler_step_stable(self) -> Optional[bool]:
        return self._get("euler_step_stable")

    @property
    def fluxes(self) -> Optional[pd.DataFrame]:
        tables = self._get("fluxes")
        return None if tables is None else _flux_frame(tables)

    @property
    def row(self) -> pd.Series:
        """The values of steady.csv after its outcome column (NaN on "none")."""
        index = list(STEADY_COLUMNS) + ["stable", "slowest_relaxation_time", "euler_step_stable"]
        index += [f"eigenvalue_{i}_{part}" for i in (1, 2, 3) for part in ("re", "im")]
        if not self._raw["found"]:
            return pd.Series(np.nan, index=index, name="steady")
        relaxation = self.slowest_relaxation_time
        values = list(self._raw["values"]) + [
            float(self.stable),
            np.nan if relaxation is None else relaxation,
            float(self.euler_step_stable),
        ]
        eigenvalues = list(self.eigenvalues) + [complex(np.nan, np.nan)] * (3 - len(self.eigenvalues))
        for lam in eigenvalues[:3]:
            values += [lam.real, lam.imag]
        return pd.Series(values, index=index, name="steady")

    @property
    def residual(self) -> Optional[float]:
        """max |J| of sodium, potassium and lithium at the state."""
        return self._get("residual")

    @property
    def iterations(self) -> Optional[int]:
        """Newton steps of the successful try."""
        return self._get("iterations")

    @property
    def evaluations(self) -> int:
        """Evaluations of the equations, all tries."""
        return self._raw["evaluations"]

    @property
    def settled_steps(self) -> Optional[int]:
        """Euler steps of a run made before the successful try (0 when
        Newton converged from the initial state)."""
        return self._get("settled_steps")

    def __str__(self) -> str:
        return self._raw["text"]

    def __repr__(self) -> str:
        if not self._raw["found"]:
            return f"<SteadyState none: {self._raw['failure']}>"
        s = self.state
        return (
            f"<SteadyState {'stable' if self.stable else 'unstable'}: potential {s['potential_mv']:.4f} mV, "
            f"sodium {s['sodium']:.4f}, potassium {s['potassium']:.4f}>"
        )


class Branch:
    """The steady states as one parameter moves, as branch.csv holds them.

    points       a DataFrame, a row a point in the order followed: the
                 parameter (the column named for it), steady_potential_mv ..
                 steady_anion_charge, eigenvalue_1_re .. eigenvalue_3_im,
                 stable and euler_step_stable (bool), point ("start",
                 "regular", "fold", "hopf", "stability-change", "end")
    start        the SteadyState at the first value
    reached_end  the branch was followed to the last value
    stop         how the branch ended, in plain words
    evaluations  evaluations of the equations along the branch
    special      the rows of points that are folds, Hopf points or changes of stability
    """

    __slots__ = ("parameters", "name", "points", "start", "reached_end", "stop", "evaluations")

    def __init__(self, parameters: Parameters, name: str, raw: dict, start: SteadyState):
        self.parameters = parameters
        self.name = name
        frame = pd.DataFrame(raw["values"], columns=list(raw["columns"]))
        frame.insert(0, name, raw["parameter"])
        for column in ("stable", "euler_step_stable"):
            frame[column] = frame[column] == 1.0
        frame["point"] = list(raw["points"])
        self.points = frame
        self.start = start
        self.reached_end = raw["reached_end"]
        self.stop = raw["stop"]
        self.evaluations = raw["evaluations"]

    @property
    def special(self) -> pd.DataFrame:
        return self.points[self.points["point"].isin(["fold", "hopf", "stability-change"])]

    def __repr__(self) -> str:
        return f"<Branch in {self.name}: {len(self.points)} points; {self.stop}>"


def _check(parameters: Parameters) -> None:
    if not isinstance(parameters, Parameters):
        raise TypeError(f"parameters must be cellbalance.Parameters, not {type(parameters).__name__}")


def steady_state(parameters: Parameters) -> SteadyState:
    """The steady state of the cell of `parameters` (cellsteady --base):
    the state at which every ion's net flux is zero, with the anion charge
    of the initial state, its eigenvalues, stability, slowest relaxation
    time and whether the Euler step of 0.1 is stable there.

        s = cb.steady_state(cb.Parameters.example())
        s.state["sodium"], s.stable, s.slowest_relaxation_time

    A cell with no steady state (Newton's method fails from the initial
    state and from a run's later states, an ion runs out) gives outcome
    "none" and the failure in words; SteadyStateError (a ValueError) when
    nothing can be computed (an initial state that faults, bad initial data).
    """
    _check(parameters)
    return SteadyState(parameters, _solver().steady_state(parameters))


def continuation(parameters: Parameters, name: str, start: float, end: float) -> Branch:
    """Follows the steady state as parameter `name` moves from `start` to
    `end` (cellsteady --continue NAME=START:END): pseudo-arclength
    continuation with folds, Hopf points and changes of stability marked.

        b = cb.continuation(p, "k0", 1, 20)
        b.points.plot(x="k0", y="steady_sodium")

    `name` is a parameter of the medium or of the membrane; kv, the initial
    concentrations and hp set the initial state and raise ValueError, as do
    an unknown name and ends that are equal or not finite. When there is no
    steady state at `start`, points is empty and stop says why.
    """
    _check(parameters)
    for which, value in (("start", start), ("end", end)):
        if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
            raise TypeError(f"{which}={value!r}: not a number")
    raw = _solver().continuation(parameters, name, float(start), float(end))
    first = parameters.replace(**{name: float(start)})
    return Branch(parameters, name, raw, SteadyState(first, raw["start"]))
