#!/usr/bin/env bash
# cellsweep -j N against N one-thread shard processes run at once, on the
# 100,000-point grid of bench/sweep_throughput.sh, side by side in one run
# (so that other load on the machine weighs on both alike). Prints both
# rates and their ratio beside the target of 0.9.
#
#   bench/sweep_vs_shards.sh [BUILD_DIR]     (default: build)
#
# CORES=n sets N (default: nproc); REPEAT=n keeps the fastest of n rounds
# (default 3); GRID="--vary ..." another grid.
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsweep "run make first"
sweep="$build/cellsweep"

threads="" shards=""
for ((round = 0; round < repeat; round++)); do
  rm -rf "$work"/out*
  start=$(now)
  "$sweep" --base "$root/examples/datap.txt" "${grid[@]}" -j "$cores" -o "$work/out" 2>/dev/null
  threads=$(smaller "$(elapsed "$start" "$(now)")" "$threads")
  start=$(now)
  for ((i = 0; i < cores; i++)); do
    "$sweep" --base "$root/examples/datap.txt" "${grid[@]}" -j 1 --shard "$i/$cores" -o "$work/out$i" 2>/dev/null &
  done
  wait
  shards=$(smaller "$(elapsed "$start" "$(now)")" "$shards")
done
points=$(($(wc -l <"$work/out/summary.csv") - 1))
awk -v n="$points" -v t="$threads" -v s="$shards" -v c="$cores" 'BEGIN {
  printf "points: %d\n", n
  printf "cellsweep -j %d:              %6.2f s %9.0f points/s\n", c, t, n / t
  printf "%d one-thread shards at once: %6.2f s %9.0f points/s\n", c, s, n / s
  printf "ratio: %.2f (target 0.9): %s\n", s / t, (s / t >= 0.9) ? "met" : "NOT met"
}'
