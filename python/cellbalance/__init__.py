"""cellbalance: ion and water balance of one animal cell, from Python.

    import cellbalance as cb
    p = cb.Parameters.example()
    r = cb.simulate(p)                   # the run cellbalance makes of datap.txt
    r.course                             # the time course, a pandas DataFrame
    r.fluxes                             # the closing report's fluxes
    blocked = cb.simulate(p.replace(beta=0.0), record_every=1.0, until=600)
    scan = cb.simulate_many({"beta": [0.01, 0.02, 0.04]})   # in parallel
    sweep = cb.read_sweep("out")         # a cellsweep database
    efflux = cb.simulate(p, protocol="efflux.txt")        # a protocol, as cellrun runs it
    block = cb.simulate(p, protocol=cb.Protocol().scale(100, beta=0.1).end(400))
    rest = cb.steady_state(p)            # the steady state, as cellsteady finds it
    branch = cb.continuation(p, "k0", 1, 20).points   # the steady state as k0 moves

A model fault (a division by zero, an overflow, no potential in range) is
an outcome of the run, never an exception: r.outcome and r.fault say what
happened. Bad input (an unknown parameter, a value that is not finite, a
time off the step grid) raises ValueError.
"""

from ._core import (
    FLUX_TABLES,
    IONS,
    OUTCOMES,
    PATHWAYS,
    RECORD_COLUMNS,
    STEP_LENGTH,
    Parameters,
)
from ._protocol import Protocol
from ._run import Fault, LowSodium, Result, simulate, simulate_many
from ._steady import STEADY_COLUMNS, Branch, SteadyState, SteadyStateError, continuation, steady_state
from ._sweep import Sweep, read_sweep

__all__ = [
    "FLUX_TABLES",
    "IONS",
    "OUTCOMES",
    "PATHWAYS",
    "RECORD_COLUMNS",
    "STEADY_COLUMNS",
    "STEP_LENGTH",
    "Branch",
    "Fault",
    "LowSodium",
    "Parameters",
    "Protocol",
    "Result",
    "SteadyState",
    "SteadyStateError",
    "Sweep",
    "continuation",
    "read_sweep",
    "simulate",
    "simulate_many",
    "steady_state",
]
