"""Executes a notebook that is stored without outputs, in a temporary
working directory, and fails on the first cell that raises.

    /usr/bin/python3 python/run_notebook.py examples/notebooks/first-steps.ipynb

The kernel is this interpreter (with ipykernel), so that it imports the
cellbalance this interpreter imports."""

import json
import os
import sys
import tempfile

import nbclient
import nbformat


def stored_outputs(notebook):
    """The numbers of the code cells that were stored with outputs."""
    return [i for i, c in enumerate(notebook.cells)
            if c.cell_type == "code" and (c.outputs or c.execution_count is not None)]


def run(path):
    notebook = nbformat.read(path, as_version=4)
    kept = stored_outputs(notebook)
    if kept:
        raise SystemExit(f"{path}: cells {kept} were stored with outputs (clear them before committing)")
    os.environ.setdefault("MPLBACKEND", "Agg")
    with tempfile.TemporaryDirectory() as work:
        # A kernel of this very interpreter (the python3 kernel found on the
        # system may be another one, without the venv's packages).
        spec = os.path.join(work, "jupyter", "kernels", "this-python")
        os.makedirs(spec)
        with open(os.path.join(spec, "kernel.json"), "w") as f:
            json.dump({"argv": [sys.executable, "-Xfrozen_modules=off", "-m", "ipykernel_launcher", "-f", "{connection_file}"],
                       "display_name": "this python", "language": "python"}, f)
        os.environ["JUPYTER_PATH"] = os.path.join(work, "jupyter")
        nbclient.NotebookClient(notebook, timeout=600, kernel_name="this-python",
                                resources={"metadata": {"path": work}}).execute()
    print(f"{path}: {len(notebook.cells)} cells executed")


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        run(argument)
