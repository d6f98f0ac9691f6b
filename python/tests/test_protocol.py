"""Protocol runs: cellrun's course.csv and fluxes.csv bit for bit, the three
ways of giving a protocol run alike, and the mistakes in cellrun's words."""

import csv
import shutil
import subprocess

import numpy as np
import pytest

import cellbalance as cb
from conftest import SOURCE, program

EFFLUX = SOURCE / "examples/efflux.txt"


def cellrun(tmp_path, protocol_text, base=None):
    """cellrun on the example (or `base`) and a protocol's text: (exit
    status, standard error, the run's directory)."""
    (tmp_path / "datap.txt").write_text((base or cb.Parameters.example()).to_text())
    (tmp_path / "p.txt").write_text(protocol_text)
    run = subprocess.run([program("cellrun"), "--base", "datap.txt", "--protocol", "p.txt", "-o", "out"],
                         cwd=tmp_path, capture_output=True, text=True)
    return run.returncode, run.stderr, tmp_path / "out"


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], rows[1:]


def test_efflux_is_cellruns_course_and_fluxes_bit_for_bit(tmp_path):
    status, _, out = cellrun(tmp_path, EFFLUX.read_text())
    assert status == 0
    r = cb.simulate(cb.Parameters.read(SOURCE / "examples/datap.txt"), protocol=EFFLUX)
    assert r.outcome == "complete" and r.problem is None

    header, rows = read_csv(out / "course.csv")
    course = r.course
    assert header == [course.index.name] + list(course.columns)
    assert len(rows) == len(course) == 661
    # Python's float() reads the shortest text back as exactly its double.
    written = np.array([[float(x) for x in row] for row in rows])
    assert written[:, 0].tobytes() == course.index.to_numpy().tobytes()
    assert course["segment"].tolist() == [int(row[1]) for row in rows]
    assert written[:, 2:].tobytes() == course.drop(columns="segment").to_numpy().tobytes()

    header, rows = read_csv(out / "fluxes.csv")
    assert [row[2] for row in rows] == r.segments["change"].tolist() == ["l0 = 10, na0 = 130", "l0 = 0, na0 = 140"]
    assert [float(row[1]) for row in rows] == r.segments["from"].tolist() == [0.0, 300.0]
    assert [float(row[3]) for row in rows] == r.segments["time"].tolist()
    fluxes = r.segment_fluxes
    for row in rows:
        segment = int(row[0])
        for name, cell in zip(header[4:], row[4:]):
            table, ion, pathway = name.split("_", 2)
            assert float(cell) == fluxes.loc[(segment, ion, pathway), table], name
    assert fluxes.loc[2].equals(r.fluxes)


def test_a_file_its_text_a_builder_and_a_list_run_alike():
    p = cb.Parameters.example()
    from_file = cb.Protocol.read(EFFLUX)
    built = (cb.Protocol(record_every=5)
             .at(0, l0=10, na0=130)
             .at(300, l0=0, na0=140.0, record_every=0.5)
             .end(600))
    listed = [(0, "l0", 10), (0, "na0", 130), (300.0, "l0", 0.0), (300, "na0", "=", 140.0)]
    # The built protocol's text is a protocol file that reads back as it.
    assert built.to_text() == "at 0 record every 5\nat 0 l0 = 10 na0 = 130\nat 300 l0 = 0 na0 = 140 record every 0.5\nend at 600\n"
    assert cb.Protocol.from_text(built.to_text()).events.equals(built.events)
    assert from_file.events.equals(built.events) and from_file.end_time == built.end_time == 600.0

    reference = cb.simulate(p, protocol=from_file).course
    for protocol in (built, cb.Protocol.from_text(EFFLUX.read_text())):
        assert cb.simulate(p, protocol=protocol).course.equals(reference)
    # A list takes no spacing at 300; its records every 5 are a subset.
    r = cb.simulate(p, protocol=listed, record_every=5, until=600)
    assert len(r.course) == 121 and r.course.loc[300.0 - 1e-9:300.0 + 1e-9].equals(
        reference.loc[300.0 - 1e-9:300.0 + 1e-9])
    assert r.segments.index.tolist() == [1, 2]


def test_a_scaled_block_until_steady_and_a_fault():
    p = cb.Parameters.example()
    r = cb.simulate(p, protocol=cb.Protocol(record_every=10).scale(100, beta=0.5).end("steady"))
    assert r.outcome == "steady" and r.protocol.end_time is None
    assert r.segments["change"].tolist() == ["", "beta *= 0.5"]
    rates = r.course[["rate_sodium", "rate_potassium", "rate_chloride"]].iloc[-1].abs().sum()
    assert rates < 1e-8 and r.course.index[-1] > 100

    r = cb.simulate(p, protocol=[(5, "gamma", 0.0)], record_every=1, until=50)
    assert r.outcome == "fault" and r.fault.code == 200
    assert r.problem.startswith("the run stopped at t = ") and "in segment 2 (from 5, gamma = 0)" in r.problem
    # The record at the change closes segment 1; segment 2 faults at its first step.
    assert r.course["segment"].iloc[-1] == 1 and r.segments.index.tolist() == [1, 2]
    assert np.isnan(r.segment_fluxes.loc[2, "net"]).all() and not np.isnan(r.segment_fluxes.loc[1, "net"]).any()


@pytest.mark.parametrize(
    "text, message",
    [
        ("at 300 na = 140\nend at 600\n", "p.txt line 1: unknown parameter 'na' (did you mean na0?)"),
        ("at 300 l0 = 0\nat 200 l0 = 1\nend at 600\n", "p.txt line 2: time 200 goes backwards: line 1 is at 300"),
        ("at 100.05 beta = 0\nend at 200\n",
         "p.txt line 1: '100.05' is between the steps at 100 and 100.1 (steps are 0.1 long)"),
        ("at 100 beta = 0\n", "p.txt line 1: missing end: the last statement is end at T or end when steady"),
        ("at 10 beta *= 1e300\nat 20 beta *= 1e300\nend at 30\n",
         "p.txt line 2: beta *= 1e+300 gives beta = inf, not a finite number"),
    ],
)
def test_file_mistakes_in_cellruns_words(tmp_path, monkeypatch, text, message):
    status, stderr, _ = cellrun(tmp_path, text)
    assert status == 2 and stderr == f"cellrun: {message}\n"
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as error:
        cb.simulate(cb.Parameters.example(), protocol="p.txt")
    assert str(error.value) == message


@pytest.mark.parametrize(
    "build, message",
    [
        (lambda: cb.Protocol().at(300, na=140), "unknown parameter 'na' (did you mean na0?)"),
        (lambda: cb.Protocol().at(0, kv=2),
         "kv cannot change during a run: it sets the initial state or the record table, which mean nothing after "
         "the start"),
        (lambda: cb.Protocol().at(300, l0=0).at(200, l0=1), "time 200 goes backwards: item 1 is at 300"),
        (lambda: cb.Protocol().at(100.05, beta=0), "'100.05' is between the steps at 100 and 100.1 (steps are 0.1 long)"),
        (lambda: cb.Protocol().at(-5, beta=0), "'-5': a time is not below 0"),
        (lambda: cb.Protocol().at(10, beta=float("nan")), "'nan' (after 'beta =') is not a finite number"),
        (lambda: cb.Protocol().at(10, record_every=0.05), "'0.05' is between the steps at 0 and 0.1"),
        (lambda: cb.Protocol().at(300, beta=0).end(300), "end at 300 is not after the change at 300 (item 1)"),
        (lambda: cb.Protocol().end(100).at(200, beta=0), "nothing may follow the end (item 1)"),
        (lambda: cb.Protocol().at(10), "at(10): nothing happens"),
        (lambda: cb.Protocol().at(10, beta=0).to_text(), "missing end"),
        (lambda: cb.Protocol().end("forever"), "until='forever': give a time or \"steady\""),
        (lambda: cb.Protocol.from_changes([(300, "l0", 0), (400, "na", 1)], until=600),
         "protocol item 2 (400, 'na', 1): unknown parameter 'na' (did you mean na0?)"),
        (lambda: cb.Protocol.from_changes([(300, "l0", 0), (200, "l0", 1)], until=600),
         "protocol item 2 (200, 'l0', 1): time 200 goes backwards: item 1 is at 300"),
        (lambda: cb.Protocol.from_changes([(300, "beta", "+=", 1)], until=600),
         "expected = or *= after 'beta', not '+='"),
        (lambda: cb.Protocol.from_changes([(300, "beta")], until=600), "a change is (time, name, value)"),
        (lambda: cb.Protocol.from_changes([(300, "beta", 0)], until=300),
         "protocol until=300: end at 300 is not after the change at 300 (item 1)"),
        (lambda: cb.simulate(cb.Parameters.example(), protocol=[(10, "beta", "*=", 1e300), (20, "beta", "*=", 1e300)],
                             until=30), "protocol item 2: beta *= 1e+300 gives beta = inf, not a finite number"),
        (lambda: cb.simulate(cb.Parameters.example(), protocol=[(300, "l0", 0)]), "needs until="),
        (lambda: cb.simulate(cb.Parameters.example(), protocol=EFFLUX, until=600), "sets its own records and end"),
        (lambda: cb.simulate(cb.Parameters.example(), protocol=EFFLUX, resp_text=True), "resp_text= is for runs"),
        (lambda: cb.simulate(cb.Parameters.example().replace(hp=0), protocol=[(1, "beta", 0)], until=2),
         "protocol: hp of the base is 0, so records need a spacing: give record every S"),
    ],
)
def test_built_mistakes(build, message):
    with pytest.raises(ValueError) as error:
        build()
    assert message in str(error.value)


def test_a_built_protocol_is_left_as_it_was_and_values_must_be_numbers(tmp_path):
    start = cb.Protocol(record_every=1).at(10, beta=0.0)
    start.end(20)
    with pytest.raises(ValueError, match="missing end"):
        start.to_text()
    with pytest.raises(TypeError, match="not a number"):
        cb.Protocol().at(10, beta="0")
    with pytest.raises(FileNotFoundError):
        cb.Protocol.read(tmp_path / "missing.txt")
    shutil.copy(EFFLUX, tmp_path / "e.txt")
    with pytest.raises(ValueError, match="cannot be extended"):
        cb.Protocol.read(tmp_path / "e.txt").at(700, beta=0)
