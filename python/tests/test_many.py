"""simulate_many: the same rows as one-by-one runs on any number of threads,
bad tables refused before any run, Ctrl-C as KeyboardInterrupt."""

import os
import signal

import numpy as np
import pandas as pd
import pytest

import cellbalance as cb


def table_of(sets):
    names = cb.Parameters.names()
    return pd.DataFrame([[p[n] for n in names] for p in sets], columns=names)


def one_by_one(sets, **plan):
    rows = []
    for p in sets:
        r = cb.simulate(p, **plan)
        final = r.final.to_numpy() if r.final is not None else np.full(len(cb.RECORD_COLUMNS), np.nan)
        low = r.low_sodium.time if r.low_sodium else np.nan
        osor = r.osor if r.osor is not None else np.nan
        rows.append((r.outcome, r.fault.code if r.fault else 0, len(r.course), r.steps, final, low, osor))
    return rows


def assert_same(frame, rows):
    for i, (outcome, code, records, steps, final, low, osor) in enumerate(rows):
        row = frame.iloc[i]
        assert (row["outcome"], row["fault_code"], row["records"], row["steps"]) == (outcome, code, records, steps)
        got = row[list(cb.RECORD_COLUMNS)].to_numpy(dtype=float)
        assert got.tobytes() == final.tobytes()
        assert np.array_equal([row["low_sodium_time"], row["osor"]], [low, osor], equal_nan=True)


@pytest.mark.parametrize("threads", [1, 2, 7])
def test_same_as_one_by_one(sets, threads):
    table = table_of(sets)
    frame = cb.simulate_many(table, threads=threads)
    assert list(frame.columns[:24]) == cb.Parameters.names()
    assert frame.index.equals(table.index)
    assert_same(frame, one_by_one(sets))


def test_faults_are_rows_not_errors():
    frame = cb.simulate_many({"gamma": [1.5, 0.0, 1.5], "beta": [0.039, 0.039, 0.0]}, threads=2)
    assert frame["outcome"].tolist() == ["complete", "fault", "complete"]
    assert frame["fault_code"].tolist() == [0, 200, 0]
    assert frame.loc[1, list(cb.RECORD_COLUMNS)].isna().all()


def test_base_index_and_free_records():
    base = cb.Parameters.example().replace(k0=20)
    table = pd.DataFrame({"beta": [0.0, 0.02]}, index=["blocked", "half"])
    frame = cb.simulate_many(table, threads=2, base=base, record_every=1.0, until=50)
    assert list(frame.index) == ["blocked", "half"]
    assert_same(frame, one_by_one([base.replace(beta=0.0), base.replace(beta=0.02)], record_every=1.0, until=50))
    assert (frame["records"] == 51).all()


@pytest.mark.parametrize(
    "table, message",
    [
        ({"bta": [1.0]}, r"unknown parameter 'bta' \(did you mean beta\?\)"),
        ({"beta": [0.1, float("nan")]}, "row 1: beta = nan: not a finite number"),
        ({"hp": [10, 2.5]}, "row 1: hp"),
        ({"beta": ["x"]}, "the table's values must be numbers"),
    ],
)
def test_bad_tables(table, message):
    with pytest.raises(ValueError, match=message):
        cb.simulate_many(table, threads=2)


def test_empty_table_and_bad_threads():
    assert len(cb.simulate_many({"beta": []})) == 0
    with pytest.raises(ValueError, match="threads=0"):
        cb.simulate_many({"beta": [0.1]}, threads=0)


def test_progress_and_interrupt():
    seen = []
    cb.simulate_many({"beta": [0.01] * 100}, threads=2, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (100, 100)

    def interrupt(done, total):
        os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        cb.simulate_many({"beta": [0.01] * 20000}, threads=2, progress=interrupt)

    def fail(done, total):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        cb.simulate_many({"beta": [0.01] * 20000}, threads=2, progress=fail)
    # The workers are gone and the next call runs as usual.
    assert cb.simulate_many({"beta": [0.01]}, threads=2)["outcome"].tolist() == ["complete"]
