"""Parameters: the example, reading files, names, changes and their errors."""

import math
import pickle
import subprocess

import pytest

import cellbalance as cb
from conftest import SOURCE, program


def test_example_is_the_shipped_file():
    p = cb.Parameters.example()
    assert p == cb.Parameters.read(str(SOURCE / "examples/datap.txt"))
    assert p.names() == list(cb._core.PARAMETER_NAMES) and len(p.names()) == 24
    assert list(p) == p.names() and len(p) == 24 and "beta" in p and "bta" not in p
    assert isinstance(p["hp"], int) and isinstance(p["beta"], float)
    assert list(p.to_dict()) == p.names()


def test_replace_and_set():
    p = cb.Parameters.example()
    q = p.replace(beta=0.0, k0=20, hp=7, title="blocked")
    assert (q["beta"], q["k0"], q["hp"], q.title) == (0.0, 20.0, 7, "blocked")
    assert p["beta"] == 0.039 and p != q
    p["beta"] = 0.0
    assert p["beta"] == 0.0
    assert pickle.loads(pickle.dumps(q)) == q and q.copy() == q


def test_text_reads_back_bit_for_bit(sets):
    for p in sets[:50] + [cb.Parameters.example().replace(beta=math.pi * 1e-40, k0=1 / 3)]:
        back = cb.Parameters.from_text(p.to_text().encode())
        assert back == p and back.values().tobytes() == p.values().tobytes()


@pytest.mark.parametrize(
    "change, error, message",
    [
        ({"bta": 1.0}, ValueError, "unknown parameter 'bta' (did you mean beta?)"),
        ({"beta": math.nan}, ValueError, "beta = nan: not a finite number"),
        ({"k0": math.inf}, ValueError, "k0 = inf: not a finite number"),
        ({"hp": 2.5}, ValueError, "hp"),
        ({"hp": 40000}, ValueError, "hp"),
        ({"beta": "0.1"}, TypeError, "beta = '0.1': not a number"),
        ({"beta": True}, TypeError, "not a number"),
    ],
)
def test_bad_values_are_refused_in_plain_words(change, error, message):
    p = cb.Parameters.example()
    with pytest.raises(error) as raised:
        p.replace(**change)
    assert message in str(raised.value)
    name, value = next(iter(change.items()))
    with pytest.raises(error):
        p[name] = value
    assert p == cb.Parameters.example()


def test_unknown_name_on_reading():
    with pytest.raises(ValueError, match=r"unknown parameter 'na00' \(did you mean na0\?\)"):
        cb.Parameters.example()["na00"]


def test_file_errors_say_what_cellbalance_says(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(FileNotFoundError, match="nothing.txt"):
        cb.Parameters.read("nothing.txt")
    case = SOURCE / "tests/e2e/cases/fault-token-comma/datap.txt"
    (tmp_path / "datap.txt").write_bytes(case.read_bytes())
    with pytest.raises(ValueError) as raised:
        cb.Parameters.read(tmp_path / "datap.txt")
    assert str(raised.value).startswith(str(tmp_path / "datap.txt") + " line 2: ")
    with pytest.raises(ValueError) as raised:
        cb.Parameters.read("datap.txt")
    # cellbalance's own line on standard error, without its name.
    run = subprocess.run([program("cellbalance")], capture_output=True, text=True)
    assert run.returncode == 106
    assert "cellbalance: " + str(raised.value) + "\n" == run.stderr
    assert "decimal comma" in str(raised.value)
