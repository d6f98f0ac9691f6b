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

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sens="$build/cellsens"
repeat=${REPEAT:-3}
samples=${N:-4096}
jobs=${JOBS:-$(nproc)}
[[ -x "$sens" ]] || { echo "no cellsens in $build (run make first; it needs PLplot)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
study=(--base "$root/examples/datap.txt" --range real=1.5 --design "sobol:$samples" -j "$jobs")

seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.2f", e - s }'; }
best=""
for ((i = 0; i < repeat; i++)); do
  rm -rf "$work/study"
  start=$(date +%s.%N)
  "$sens" "${study[@]}" -o "$work/study" >"$work/table.txt" 2>"$work/errors.txt"
  end=$(date +%s.%N)
  t=$(seconds "$start" "$end")
  best=$(awk -v t="$t" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
done
runs=$(head -n 1 "$work/table.txt" | sed -n 's/.*(\([0-9]*\) runs).*/\1/p')
analysis=""
if [[ -f "$work/study/sweep.db" ]]; then
  start=$(date +%s.%N)
  "$sens" analyze "$work/study" -j "$jobs" >/dev/null 2>&1
  end=$(date +%s.%N)
  analysis=$(seconds "$start" "$end")
fi

awk -v n="$runs" -v t="$best" -v a="$analysis" -v j="$jobs" 'BEGIN {
  printf "runs:              %d (23 parameters, N = %d)\n", n, n / 25
  printf "-j %-4d            %7.2f s  %8.0f runs/s, analysis included\n", j, t, n / t
  if (a != "") printf "analysis alone:    %7.2f s\n", a
  printf "target:            15 s: %s\n", (t < 15) ? "met" : "NOT met"
}'
grep -h "warning" "$work/errors.txt" | head -n 3 || true
