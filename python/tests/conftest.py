"""Paths and shared fixtures of the package's tests (run by ctest, which
sets CELLBALANCE_BUILD and CELLBALANCE_SOURCE)."""

import os
import pathlib
import subprocess

import numpy as np
import pytest

import cellbalance as cb

SOURCE = pathlib.Path(os.environ.get("CELLBALANCE_SOURCE", pathlib.Path(__file__).parents[2])).resolve()
BUILD = pathlib.Path(os.environ.get("CELLBALANCE_BUILD", SOURCE / "build")).resolve()
CASES = sorted(p for d in ("cases", "own_cases") for p in (SOURCE / "tests/e2e" / d).iterdir() if p.is_dir())


def program(name):
    path = BUILD / name
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built in {BUILD}")
    return path


def generated_sets(count, seed):
    """`count` parameter sets around the example: every value scaled by a
    factor in e^-1..e^1, some transport constants 0, hp from 1 to 40; some of
    them end in a range limit or a fault."""
    rng = np.random.default_rng(seed)
    example = cb.Parameters.example()
    sets = []
    for _ in range(count):
        changes = {}
        for name in cb.Parameters.names():
            if name == "hp":
                changes[name] = int(rng.integers(1, 41))
            elif rng.random() < 0.08:
                changes[name] = 0.0
            else:
                changes[name] = example[name] * float(np.exp(rng.uniform(-1.0, 1.0)))
        sets.append(example.replace(**changes))
    return sets


@pytest.fixture(scope="session")
def sets():
    return generated_sets(300, seed=26)


@pytest.fixture(scope="session")
def sweep_of_sets(sets, tmp_path_factory):
    """The sets run by cellsweep from a points file: (sets, its Sweep)."""
    cellsweep = program("cellsweep")
    work = tmp_path_factory.mktemp("sweep")
    names = cb.Parameters.names()
    lines = [",".join(names)] + [",".join(repr(p[n]) for n in names) for p in sets]
    (work / "points.csv").write_text("\n".join(lines) + "\n")
    (work / "base.txt").write_text(cb.Parameters.example().to_text())
    subprocess.run(
        [cellsweep, "--base", work / "base.txt", "--points", work / "points.csv", "-j", "2", "-o", work / "out"],
        check=True,
        capture_output=True,
    )
    return cb.read_sweep(work / "out")
