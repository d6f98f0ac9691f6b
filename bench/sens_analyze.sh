#!/usr/bin/env bash
# Time of `cellsens analyze` alone on a study of 102,400 runs (the study of
# bench/sens_throughput.sh: all 23 real parameters from v/1.5 to v*1.5,
# N = 4,096) for a record's state, a record's rate and a flux of the
# closing report: each run's time course and fluxes are read from the
# database. Prints the time and the time per run beside the target of 2 s.
# With a second build directory, its cellsens analyses the same study
# alternately with the first (for a before/after figure on a busy machine).
#
#   bench/sens_analyze.sh [BUILD_DIR [OTHER_BUILD_DIR]]     (default: build)
#
# REPEAT=n keeps the fastest of n analyses (default 3); JOBS=n the threads
# (default: all cores); QUANTITY= other quantities.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
builds=("$(cd "${1:-$root/build}" && pwd)")
[[ $# -ge 2 ]] && builds+=("$(cd "$2" && pwd)")
repeat=${REPEAT:-3}
jobs=${JOBS:-$(nproc)}
quantity=${QUANTITY:-sodium@5,rate_sodium@5,net_sodium_channel}
for build in "${builds[@]}"; do
  [[ -x "$build/cellsens" ]] || { echo "no cellsens in $build (run make first; it needs PLplot)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${builds[0]}/cellsens" --base "$root/examples/datap.txt" --range real=1.5 --design sobol:4096 -j "$jobs" \
  -o "$work/study" >/dev/null 2>&1
runs=102400

seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.3f", e - s }'; }
declare -A best
for ((i = 0; i < repeat; i++)); do
  for build in "${builds[@]}"; do
    start=$(date +%s.%N)
    "$build/cellsens" analyze "$work/study" --quantity "$quantity" -j "$jobs" >/dev/null 2>&1
    t=$(seconds "$start" "$(date +%s.%N)")
    best[$build]=$(awk -v t="$t" -v b="${best[$build]:-}" 'BEGIN { print (b == "" || t < b) ? t : b }')
  done
done
for build in "${builds[@]}"; do
  awk -v t="${best[$build]}" -v n="$runs" -v b="$build" 'BEGIN {
    printf "%s: cellsens analyze of %d runs: %.2f s, %.1f us a run (target 2 s): %s\n", b, n, t, t / n * 1e6,
           (t <= 2) ? "met" : "NOT met"
  }'
done
