#!/usr/bin/env bash
# Throughput of cellsweep: a 1,000-point sweep of examples/datap.txt (beta
# over 40 values times inkcc over 25) with one thread and with all cores.
# Prints the rate of each and their ratio beside the target of 0.7 x cores.
#
#   bench/sweep_throughput.sh [BUILD_DIR]     (default: build)
#
# REPEAT=n runs each configuration n times and keeps the fastest (default 3);
# CORES=n overrides the number of cores (default: nproc); TMPDIR chooses
# where the point directories go.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sweep="$build/cellsweep"
cores=${CORES:-$(nproc)}
repeat=${REPEAT:-3}
[[ -x "$sweep" ]] || { echo "no cellsweep in $build (run make first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grid=(--base "$root/examples/datap.txt" --vary beta=0.01:0.1:40 --vary inkcc=0:4e-8:25)

# Fastest wall-clock seconds of $repeat sweeps with -j $1.
best_time() {
  local jobs=$1 best="" start end
  for ((i = 0; i < repeat; i++)); do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$sweep" "${grid[@]}" -j "$jobs" -o "$work/out" 2>/dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) b = t; print b }')
  done
  echo "$best"
}

single=$(best_time 1)
points=$(($(wc -l <"$work/out/summary.csv") - 1))
multi=$(best_time "$cores")

awk -v n="$points" -v s="$single" -v m="$multi" -v c="$cores" 'BEGIN {
  printf "points per sweep:  %d\n", n
  printf "-j 1:              %7.2f s  %8.1f points/s\n", s, n / s
  printf "-j %-4d            %7.2f s  %8.1f points/s\n", c, m, n / m
  printf "speed-up:          %7.2f    (target 0.7 x %d cores = %.2f): %s\n", s / m, c, 0.7 * c,
         (s / m >= 0.7 * c) ? "met" : "NOT met"
}'
