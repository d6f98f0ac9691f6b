#!/usr/bin/env bash
# Throughput of cellsweep: a 100,000-point grid of examples/datap.txt (beta
# over 100 values, inkcc over 100, pk over 10) with one thread and with all
# cores, everything stored (points, time courses, fluxes) in DIR/sweep.db.
# Prints the rate of each and their ratio beside the targets of
# 0.8 x cores and 50,000 points/s, then the writer alone
# (build/bench/store_writer, no simulation).
#
#   bench/sweep_throughput.sh [BUILD_DIR]     (default: build)
#
# REPEAT=n runs each configuration n times and keeps the fastest (default 3);
# CORES=n overrides the number of cores (default: nproc); TMPDIR chooses
# where the databases go; GRID="--vary ..." another grid.
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsweep "run make first"

single=$(best_sweep_time 1)
points=$(($(wc -l <"$work/out/summary.csv") - 1))
bytes=$(stat -c %s "$work/out/sweep.db")
multi=$(best_sweep_time "$cores")

awk -v n="$points" -v s="$single" -v m="$multi" -v c="$cores" -v b="$bytes" 'BEGIN {
  printf "points per sweep:  %d (database %.1f MB, %.0f bytes a point)\n", n, b / 1e6, b / n
  printf "-j 1:              %7.2f s  %8.1f points/s\n", s, n / s
  printf "-j %-4d            %7.2f s  %8.1f points/s  (target 50000): %s\n", c, m, n / m, (n / m >= 50000) ? "met" : "NOT met"
  printf "speed-up:          %7.2f    (target 0.8 x %d cores = %.2f): %s\n", s / m, c, 0.8 * c,
         (s / m >= 0.8 * c) ? "met" : "NOT met"
}'
if [[ -x "$build/bench/store_writer" ]]; then
  echo "the writer alone:"
  "$build/bench/store_writer" "$points" "$work"
fi
