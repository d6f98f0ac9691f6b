"""The README's Python example and the notebook run as they are."""

import os
import re
import subprocess
import sys

import pytest

from conftest import BUILD, SOURCE


def test_readme_example(capsys):
    readme = (SOURCE / "README.md").read_text()
    section = readme.split("## Using the simulator from Python", 1)[1]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    exec(compile(code, "README.md", "exec"), {})
    assert "complete" in capsys.readouterr().out


def test_first_steps_notebook():
    pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    env = dict(os.environ, CELLSWEEP=str(BUILD / "cellsweep"))
    run = subprocess.run([sys.executable, SOURCE / "python/run_notebook.py",
                          SOURCE / "examples/notebooks/first-steps.ipynb"], env=env, capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-3000:]
