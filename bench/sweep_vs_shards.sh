#!/usr/bin/env bash
# cellsweep -j N against N one-thread shard processes run at once, on the
# 100,000-point grid of bench/sweep_throughput.sh, and the merge of those N
# shards, side by side in one run (so that other load on the machine weighs
# on all alike). Prints both rates and their ratio beside the target of 0.9,
# and the merge's time against the sweep's beside the target of at most 2.
#
#   bench/sweep_vs_shards.sh [BUILD_DIR]     (default: build)
#
# CORES=n sets N (default: nproc); REPEAT=n keeps the fastest of n rounds
# (default 3); GRID="--vary ..." another grid.
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsweep "run make first"
sweep="$build/cellsweep"

threads="" shards="" merge=""
for ((round = 0; round < repeat; round++)); do
  rm -rf "$work"/out* "$work/merged"
  start=$(now)
  "$sweep" --base "$root/examples/datap.txt" "${grid[@]}" -j "$cores" -o "$work/out" 2>/dev/null
  threads=$(smaller "$(elapsed "$start" "$(now)")" "$threads")
  start=$(now)
  for ((i = 0; i < cores; i++)); do
    "$sweep" --base "$root/examples/datap.txt" "${grid[@]}" -j 1 --shard "$i/$cores" -o "$work/out$i" 2>/dev/null &
  done
  wait
  shards=$(smaller "$(elapsed "$start" "$(now)")" "$shards")
  start=$(now)
  "$sweep" merge "$work/merged" "$work"/out[0-9]* 2>/dev/null
  merge=$(smaller "$(elapsed "$start" "$(now)")" "$merge")
  cmp -s "$work/merged/summary.csv" "$work/out/summary.csv" || { echo "the merge differs from the sweep" >&2; exit 1; }
done
points=$(($(wc -l <"$work/out/summary.csv") - 1))
awk -v n="$points" -v t="$threads" -v s="$shards" -v m="$merge" -v c="$cores" 'BEGIN {
  printf "points: %d\n", n
  printf "cellsweep -j %d:              %6.2f s %9.0f points/s\n", c, t, n / t
  printf "%d one-thread shards at once: %6.2f s %9.0f points/s\n", c, s, n / s
  printf "ratio: %.2f (target 0.9): %s\n", s / t, (s / t >= 0.9) ? "met" : "NOT met"
  printf "merge of the %d shards:      %6.2f s, %.2f times the sweep (target at most 2): %s\n", c, m, m / t, (m / t <= 2) ? "met" : "NOT met"
}'
