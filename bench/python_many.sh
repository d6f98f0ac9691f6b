#!/usr/bin/env bash
# cb.simulate_many against cellsweep on the same 100,000 points (the grid of
# bench/sweep_throughput.sh) and the same cores: cellsweep's rate, storing
# everything in a database on TMPDIR, then simulate_many's on the points
# read back from that database (results compared as well). Target: at least
# 0.8 of cellsweep's rate.
#
#   bench/python_many.sh [BUILD_DIR]     (CORES=n, default nproc; REPEAT=n, default 3)
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
[[ -x "$build/cellsweep" && -d "$build/python/cellbalance" ]] || { echo "build cellsweep and the package first (make; make python)" >&2; exit 1; }

best=$(best_sweep_time "$cores")

PYTHONPATH="$build/python" /usr/bin/python3 - "$work/out" "$cores" "$repeat" "$best" <<'PY'
import sys, time
import cellbalance as cb
out, cores, repeat, sweep_time = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
points = cb.read_sweep(out).points
table = points[["beta", "inkcc", "pk"]]
best = float("inf")
for _ in range(repeat):
    start = time.perf_counter()
    ends = cb.simulate_many(table, threads=cores)
    best = min(best, time.perf_counter() - start)
same = all((ends[c].to_numpy() == points[c].to_numpy()).all() for c in ["sodium", "potassium", "potential_mv", "time"])
n = len(table)
sweep_rate, many_rate = n / sweep_time, n / best
print(f"points: {n:,}, {cores} threads; results the same as the database's: {same}")
print(f"cellsweep -j {cores} (storing everything):  {sweep_time:7.2f} s  {sweep_rate:9.0f} points/s")
print(f"cb.simulate_many, threads={cores}:         {best:7.2f} s  {many_rate:9.0f} points/s")
print(f"ratio {many_rate / sweep_rate:.2f} (target at least 0.8): {'met' if many_rate >= 0.8 * sweep_rate else 'NOT met'}")
PY
