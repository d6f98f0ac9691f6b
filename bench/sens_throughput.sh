#!/usr/bin/env bash
# Time of a Sobol analysis with cellsens: all 23 real parameters of
# examples/datap.txt from v/1.5 to v*1.5 (log scale), N = 4,096 samples,
# 4,096 x 25 = 102,400 runs, analysis of the seven default outputs with
# 1,000 bootstrap resamples included. Prints the wall-clock time beside the
# target of 15 s, and the time of the analysis alone (cellsens analyze on
# the finished directory, when this cellsens keeps its runs).
#
#   bench/sens_throughput.sh [BUILD_DIR]     (default: build)
#
# REPEAT=n keeps the fastest of n runs (default 3); N=n changes the number
# of samples; JOBS=n the simulations at a time (default: all cores).
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsens "run make first; it needs PLplot"
sens="$build/cellsens"
samples=${N:-4096}
jobs=${JOBS:-$cores}
study=(--base "$root/examples/datap.txt" --range real=1.5 --design "sobol:$samples" -j "$jobs")

best=""
for ((i = 0; i < repeat; i++)); do
  rm -rf "$work/study"
  start=$(now)
  "$sens" "${study[@]}" -o "$work/study" >"$work/table.txt" 2>"$work/errors.txt"
  best=$(smaller "$(elapsed "$start" "$(now)")" "$best")
done
runs=$(head -n 1 "$work/table.txt" | sed -n 's/.*(\([0-9]*\) runs).*/\1/p')
analysis=""
if [[ -f "$work/study/sweep.db" ]]; then
  start=$(now)
  "$sens" analyze "$work/study" -j "$jobs" >/dev/null 2>&1
  analysis=$(elapsed "$start" "$(now)")
fi

awk -v n="$runs" -v t="$best" -v a="$analysis" -v j="$jobs" 'BEGIN {
  printf "runs:              %d (23 parameters, N = %d)\n", n, n / 25
  printf "-j %-4d            %7.2f s  %8.0f runs/s, analysis included\n", j, t, n / t
  if (a != "") printf "analysis alone:    %7.2f s\n", a
  printf "target:            15 s: %s\n", (t < 15) ? "met" : "NOT met"
}'
grep -h "warning" "$work/errors.txt" | head -n 3 || true
