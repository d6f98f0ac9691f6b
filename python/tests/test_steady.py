"""steady_state and continuation give what cellsteady writes, number for
number: steady.csv, steady.json, its printed summary and branch.csv."""

import csv
import json
import subprocess

import numpy as np
import pytest

import cellbalance as cb
from conftest import program

if not hasattr(cb._core, "steady_state"):
    pytest.skip("the module was built without steady states", allow_module_level=True)

EXAMPLE = cb.Parameters.example()
LEAK = EXAMPLE.replace(k0=0.0, beta=0.0, alpha=0.0)  # potassium runs out: no steady state
NO_CHANNEL = EXAMPLE.replace(pna=0.0, pk=0.0, pl=0.0, pcl=0.0)  # no potential balances the initial current


def cellsteady(tmp_path, parameters, *arguments):
    """cellsteady on `parameters` in tmp_path: (exit status, stdout, the
    files it wrote by name)."""
    (tmp_path / "datap.txt").write_text(parameters.to_text())
    run = subprocess.run([program("cellsteady"), "--force", *arguments], cwd=tmp_path, capture_output=True, text=True)
    files = {p.name: p.read_text() for p in tmp_path.iterdir() if p.suffix in (".csv", ".json")}
    return run.returncode, run.stdout, files


def csv_rows(text):
    return list(csv.DictReader(text.splitlines()))


def number(cell):
    return np.nan if cell == "" else float(cell)


@pytest.mark.parametrize(
    "parameters",
    [EXAMPLE, EXAMPLE.replace(k0=20.0), EXAMPLE.replace(beta=0.005), LEAK],
    ids=["example", "k0=20", "slow pump", "no steady state"],
)
def test_steady_state_is_cellsteadys(tmp_path, parameters):
    status, stdout, files = cellsteady(tmp_path, parameters)
    assert status == 0
    s = cb.steady_state(parameters)
    # The printed summary is the program's, before the line naming the files.
    assert stdout.startswith(str(s)) and stdout[len(str(s)):].startswith("Written:")
    stored = json.loads(files["steady.json"])
    assert s.outcome == stored["outcome"]
    row = csv_rows(files["steady.csv"])[0]
    assert row["outcome"] == s.outcome
    if s.outcome == "none":
        assert s.failure == stored["failure"] and "potassium runs out" in s.failure
        assert s.state is None and s.fluxes is None and s.eigenvalues is None
        assert s.row.isna().all()
        return
    assert s.failure is None
    # Every number of steady.csv, bit for bit (shortest text reads back exactly).
    for name, value in s.row.items():
        assert np.array_equal(number(row[name]), value, equal_nan=True), name
    for name, value in s.state.items():
        assert stored["state"][name] == value, name
    assert [complex(*pair) for pair in stored["eigenvalues"]] == list(s.eigenvalues)
    assert stored["stable"] == s.stable
    assert stored["slowest_relaxation_time"] == s.slowest_relaxation_time
    assert stored["euler_step"] == {"length": s.euler_step, "largest_factor": s.euler_factor, "stable": s.euler_step_stable}
    for table in cb.FLUX_TABLES:
        for ion in cb.IONS:
            for pathway in cb.PATHWAYS:
                assert stored["fluxes"][table][ion][pathway] == s.fluxes.loc[(ion, pathway), table]
    assert stored["solver"] == {
        "residual": s.residual,
        "newton_iterations": s.iterations,
        "evaluations": s.evaluations,
        "euler_steps_before": s.settled_steps,
    }


def test_the_steady_state_is_where_a_long_run_ends():
    s = cb.steady_state(EXAMPLE)
    end = cb.simulate(EXAMPLE, record_every=100.0, until="steady").final
    for name, value in s.state.items():
        assert value == pytest.approx(end[name], rel=1e-6), name
    assert s.stable and s.euler_step_stable
    assert s.slowest_relaxation_time == pytest.approx(-1.0 / s.eigenvalues.real.max())


def test_nothing_computed_is_an_error():
    with pytest.raises(cb.SteadyStateError, match="no potential in -6.5..0.2 balances the current"):
        cb.steady_state(NO_CHANNEL)
    assert issubclass(cb.SteadyStateError, ValueError)
    with pytest.raises(TypeError):
        cb.steady_state({"beta": 0.0})


@pytest.mark.parametrize("name, start, end", [("k0", 1, 20), ("beta", 0.1, 0.01)])
def test_branch_is_cellsteadys(tmp_path, name, start, end):
    status, stdout, files = cellsteady(tmp_path, EXAMPLE, "--continue", f"{name}={start}:{end}")
    assert status == 0
    b = cb.continuation(EXAMPLE, name, start, end)
    rows = csv_rows(files["branch.csv"])
    assert list(b.points.columns) == list(rows[0].keys())
    assert len(b.points) == len(rows)
    for i, row in enumerate(rows):
        for column, cell in row.items():
            value = b.points.loc[i, column]
            if column == "point":
                assert value == cell
            elif column in ("stable", "euler_step_stable"):
                assert value == (cell == "1")
            else:
                assert np.array_equal(number(cell), value, equal_nan=True), (i, column)
    assert b.reached_end and b.points[name].iloc[-1] == end
    assert f"Branch in {name} from {start} to {end}: {len(rows)} points; {b.stop}" in stdout
    assert b.special.empty and b.points["stable"].all()
    # The branch starts at the steady state of its first value.
    first = cb.steady_state(EXAMPLE.replace(**{name: float(start)}))
    assert list(b.start.state) == list(first.state)


@pytest.mark.parametrize(
    "name, start, end, error, words",
    [
        ("naInit", 1, 2, ValueError, "naInit sets the initial state"),
        ("bta", 1, 2, ValueError, "did you mean beta"),
        ("k0", 1, 1, ValueError, "ends to differ"),
        ("k0", 1, float("inf"), ValueError, "k0"),
        ("k0", "1", 2, TypeError, "not a number"),
    ],
)
def test_branch_errors(name, start, end, error, words):
    with pytest.raises(error, match=words):
        cb.continuation(EXAMPLE, name, start, end)


def test_no_steady_state_at_the_start_is_an_empty_branch():
    b = cb.continuation(LEAK, "pk", 0.1, 0.2)
    assert b.points.empty and not b.reached_end
    assert b.start.outcome == "none" and "potassium runs out" in b.stop


def test_a_sweeps_steady_states_are_steady_state(tmp_path):
    """cellsweep --steady stores for each point what steady_state gives, bit
    for bit, read back by read_sweep."""
    (tmp_path / "base.txt").write_text(EXAMPLE.to_text())
    subprocess.run(
        [program("cellsweep"), "--base", tmp_path / "base.txt", "--steady", "--vary", "k0=0,5.8,20", "--vary",
         "beta=0,0.039", "--vary", "alpha=0,0.05", "-o", tmp_path / "out"],
        check=True,
        capture_output=True,
    )
    sweep = cb.read_sweep(tmp_path / "out")
    assert len(sweep.steady_states) == len(sweep.points) == 12
    for point, stored in sweep.steady_states.iterrows():
        p = EXAMPLE.replace(**sweep.points.loc[point, ["k0", "beta", "alpha"]].to_dict())
        s = cb.steady_state(p)
        assert stored["steady_outcome"] == s.outcome
        if s.outcome == "none":
            assert stored["steady_failure"] == s.failure
            continue
        for name, value in s.state.items():
            assert stored["steady_" + name] == value, (point, name)
        assert stored["steady_stable"] == s.stable and stored["steady_euler_step_stable"] == s.euler_step_stable
        assert stored["steady_slowest_relaxation_time"] == s.slowest_relaxation_time
    assert set(sweep.steady_states["steady_outcome"]) == {"steady", "none"}
