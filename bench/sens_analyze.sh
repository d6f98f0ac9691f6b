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

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsens "run make first; it needs PLplot"
builds=("$build")
if [[ $# -ge 2 ]]; then
  builds+=("$(cd "$2" && pwd)")
  [[ -x "${builds[1]}/cellsens" ]] || { echo "no cellsens in ${builds[1]}" >&2; exit 1; }
fi
jobs=${JOBS:-$cores}
quantity=${QUANTITY:-sodium@5,rate_sodium@5,net_sodium_channel}

"$build/cellsens" --base "$root/examples/datap.txt" --range real=1.5 --design sobol:4096 -j "$jobs" \
  -o "$work/study" >/dev/null 2>&1
runs=102400

declare -A best
for ((i = 0; i < repeat; i++)); do
  for b in "${builds[@]}"; do
    start=$(now)
    "$b/cellsens" analyze "$work/study" --quantity "$quantity" -j "$jobs" >/dev/null 2>&1
    best[$b]=$(smaller "$(elapsed "$start" "$(now)")" "${best[$b]:-}")
  done
done
for b in "${builds[@]}"; do
  awk -v t="${best[$b]}" -v n="$runs" -v b="$b" 'BEGIN {
    printf "%s: cellsens analyze of %d runs: %.2f s, %.1f us a run (target 2 s): %s\n", b, n, t, t / n * 1e6,
           (t <= 2) ? "met" : "NOT met"
  }'
done
