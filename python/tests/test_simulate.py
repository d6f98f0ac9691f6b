"""simulate: resp.txt byte for byte, the time course bit for bit, faults as
outcomes, the record plans and their errors."""

import subprocess

import numpy as np
import pandas as pd
import pytest

import cellbalance as cb
from conftest import CASES, program


def run_cellbalance(tmp_path, text):
    """cellbalance on a parameter file's text: (exit status, standard output,
    resp.txt bytes or None)."""
    (tmp_path / "datap.txt").write_bytes(text)
    (tmp_path / "resp.txt").unlink(missing_ok=True)
    run = subprocess.run([program("cellbalance")], cwd=tmp_path, capture_output=True)
    resp = tmp_path / "resp.txt"
    return run.returncode, run.stdout.decode(), resp.read_bytes() if resp.exists() else None


@pytest.mark.parametrize("case", CASES, ids=[c.name for c in CASES])
def test_end_to_end_cases(case):
    status = int((case / "status").read_text())
    try:
        p = cb.Parameters.from_text((case / "datap.txt").read_bytes())
    except ValueError:
        assert status == 106  # a number the reader refuses: an input error in Python
        return
    r = cb.simulate(p, resp_text=True)
    assert r.resp_text == (case / "resp.txt").read_bytes()
    if status == 0:
        assert r.fault is None and r.outcome in ("complete", "steady", "range-limit")
    else:
        assert r.outcome == "fault" and r.fault.code == status
        # The worked runs' lines stand for any location ("at 0000:0000").
        assert r.fault.console_line.split(" at ")[0] == (case / "stdout").read_bytes().decode().split(" at ")[0]
        assert r.fault.explanation


def test_generated_sets_give_cellbalance_bytes(sets, tmp_path):
    outcomes = set()
    for p in sets:
        status, stdout, resp = run_cellbalance(tmp_path, p.to_text().encode())
        r = cb.simulate(p, resp_text=True)
        assert r.resp_text == resp, p
        assert (r.fault.code if r.fault else 0) == status
        assert (r.fault.console_line if r.fault else "") == stdout
        outcomes.add(r.outcome)
    # The sets reach more than one way of ending.
    assert len(outcomes) >= 2, outcomes


def test_course_is_the_sweep_databases_bit_for_bit(sets, sweep_of_sets):
    sweep = sweep_of_sets
    assert len(sweep.points) == len(sets)
    names = cb.Parameters.names()
    for point, p in enumerate(sets):
        stored = sweep.points.loc[point, names].to_numpy(dtype=float)
        assert stored.tobytes() == p.values().tobytes()
        r = cb.simulate(p)
        course = sweep.course(point)
        assert list(course.columns) == list(r.course.columns)
        assert course.index.to_numpy().tobytes() == r.course.index.to_numpy().tobytes()
        assert course.to_numpy().tobytes() == r.course.to_numpy().tobytes()
        assert sweep.points.loc[point, "outcome"] == r.outcome
        if r.fluxes is not None:
            row = sweep.fluxes.loc[point]
            for column in row.index:
                table, ion, pathway = column.split("_", 2)
                assert row[column] == r.fluxes.loc[(ion, pathway), table]


def test_a_fault_is_an_outcome():
    p = cb.Parameters.example().replace(gamma=0.0)
    r = cb.simulate(p)
    assert r.outcome == "fault" and r.fault.code == 200
    assert r.fault.console_line.startswith("Runtime error 200 at ") and r.fault.console_line.endswith("\r\n")
    assert r.final is None and r.fluxes is None and r.osor is None
    assert isinstance(r.course, pd.DataFrame)


def test_tables_and_names():
    r = cb.simulate(cb.Parameters.example())
    assert r.course.index.name == "time" and list(r.course.columns) == list(cb.RECORD_COLUMNS[1:])
    assert list(r.final.index) == list(cb.RECORD_COLUMNS)
    assert r.final.to_numpy().tobytes() == np.r_[r.course.index[-1], r.course.iloc[-1]].tobytes()
    assert r.fluxes.shape == (36, 3) and list(r.fluxes.columns) == ["net", "influx", "efflux"]
    np.testing.assert_allclose(r.fluxes["net"], r.fluxes["influx"] + r.fluxes["efflux"], rtol=1e-12, atol=1e-15)
    assert r.resp_text is None
    assert r.record_steps.tolist() == list(range(0, 201, 20))


@pytest.mark.parametrize(
    "plan, records, last_time",
    [
        ({"record_every": 1.0, "until": 600}, 601, 600.0),
        ({"record_every": 0.3, "until": 1.0}, 5, 1.0),  # a last record where the spacing does not reach
        ({"record_every": 0.1, "until": 0.1}, 2, 0.1),
    ],
)
def test_free_records(plan, records, last_time):
    r = cb.simulate(cb.Parameters.example().replace(beta=0.0), **plan)
    assert r.outcome == "complete" and len(r.course) == records
    assert r.course.index[-1] == pytest.approx(last_time, abs=1e-9)


def test_until_steady_ends_steady():
    r = cb.simulate(cb.Parameters.example(), record_every=2.0, until="steady")
    assert r.outcome == "steady" and r.record_steps[1] == 20
    rates = r.course[["rate_sodium", "rate_potassium", "rate_chloride"]].iloc[-1].abs().sum()
    assert rates < 1e-8
    # The table's spacing (hp steps) when record_every is not given.
    assert cb.simulate(cb.Parameters.example(), until="steady").record_steps[1] == 20


@pytest.mark.parametrize(
    "plan, message",
    [
        ({"record_every": 0.35, "until": 10}, r"record_every=0.35 is not a whole number of steps of 0.1 \(the nearest times are 0.3 and 0.4\)"),
        ({"record_every": 1.0, "until": 10.05}, "until=10.05 is not a whole number of steps"),
        ({"record_every": 0.0, "until": 10}, "record_every=0.0: a time must be a positive number"),
        ({"record_every": 1.0, "until": float("nan")}, "a time must be a positive number"),
        ({"record_every": 1.0}, "record_every needs until="),
        ({"until": 10}, "until= a time needs record_every="),
        ({"until": "forever"}, 'until=\'forever\': give a time or "steady"'),
        ({"record_every": 0.1, "until": 1e7}, "would make more than"),
    ],
)
def test_bad_plans(plan, message):
    with pytest.raises(ValueError, match=message):
        cb.simulate(cb.Parameters.example(), **plan)


def test_not_parameters():
    with pytest.raises(TypeError, match="cellbalance.Parameters"):
        cb.simulate({"beta": 0.0})


def test_plot_draws_four_panels():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    fig = cb.simulate(cb.Parameters.example()).plot()
    assert len(fig.axes) == 4
    assert [ax.get_title() for ax in fig.axes][1:] == ["Internal Li", "Membrane potential", "Volume per anion"]
