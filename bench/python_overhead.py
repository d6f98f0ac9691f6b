#!/usr/bin/python3
"""cb.simulate(p) of the example against the same run through the C++ API
(build/bench/simulate_example), best microseconds per run of 5 rounds each;
the target is at most 1.5 times the C++ time. Also the time with the time
course and the fluxes made into DataFrames.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_overhead.py [BUILD_DIR] [RUNS]
"""

import pathlib
import subprocess
import sys
import time

root = pathlib.Path(__file__).resolve().parents[1]
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else root / "build").resolve()
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
sys.path.insert(0, str(build / "python"))
import cellbalance as cb  # noqa: E402


def best_us(run, n):
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(n):
            run()
        best = min(best, (time.perf_counter() - start) / n * 1e6)
    return best


p = cb.Parameters.example()
cpp = float(subprocess.run([build / "bench/simulate_example", str(runs)], check=True, capture_output=True,
                           text=True).stdout)
python = best_us(lambda: cb.simulate(p), runs)


def with_tables():
    r = cb.simulate(p)
    return r.course, r.fluxes


tables = best_us(with_tables, max(1, runs // 20))
print(f"C++ API, cell::Simulate(example):   {cpp:8.2f} us")
print(f"Python, cb.simulate(p):             {python:8.2f} us  ({python / cpp:.2f}x; target 1.5x: "
      f"{'met' if python <= 1.5 * cpp else 'NOT met'})")
print(f"Python, with course and fluxes:     {tables:8.2f} us  ({tables / cpp:.2f}x; the two DataFrames)")
