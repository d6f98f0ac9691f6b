#!/usr/bin/env bash
# What --steady costs a sweep: a 20,000-point grid of examples/datap.txt
# (beta over 100 values, inkcc over 20, pk over 10) with and without
# --steady, on one thread and on CORES threads, everything stored in
# DIR/sweep.db. Prints the rates and the time a steady state adds to a
# point.
#
#   bench/sweep_steady.sh [BUILD_DIR]     (default: build)
#
# REPEAT=n keeps the fastest of n runs of each (default 3); CORES=n the
# threads of the second pair (default: nproc); TMPDIR where the databases
# go; GRID="--vary ..." another grid.
set -euo pipefail

GRID=${GRID:---vary beta=0.01:0.05:100 --vary inkcc=0:4e-8:20 --vary pk=0.02:0.04:10}
source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsweep "run make first"

for jobs in 1 "$cores"; do
  plain=$(best_sweep_time "$jobs")
  points=$(($(wc -l <"$work/out/summary.csv") - 1))
  steady=$(best_sweep_time "$jobs" --steady)
  awk -v p="$plain" -v s="$steady" -v n="$points" -v j="$jobs" 'BEGIN {
    printf "-j %d: %.0f points/s without --steady, %.0f with (%.2fx the time; %.1f us a point more, per thread %.1f us)\n",
           j, n / p, n / s, s / p, (s - p) / n * 1e6, (s - p) / n * 1e6 * j }'
done
