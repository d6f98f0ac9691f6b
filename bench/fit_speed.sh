#!/usr/bin/env bash
# Time of cellfit on the worked example: kp and pl fitted to the 30
# measurements of examples/fit/lithium.csv (Li and Na at 15 times) from 8
# starts, with all cores and with one, and again with --profile. Prints the
# wall-clock time of each and the simulation runs the fit made.
#
#   bench/fit_speed.sh [BUILD_DIR]     (default: build)
#
# REPEAT=n runs each configuration n times and keeps the fastest (default 3);
# CORES=n overrides the number of cores (default: nproc).
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellfit "run make first; it needs libceres-dev"
fit="$build/cellfit"
problem=(--base "$root/examples/fit/datap.txt" --data "$root/examples/fit/lithium.csv" --fit kp --fit pl --design sobol:8)

# Fastest wall-clock seconds of $repeat fits with -j $1 and the further
# options; the last one's results stay in $work/out.
best_time() {
  local jobs=$1 best="" start end
  shift
  for ((i = 0; i < repeat; i++)); do
    rm -rf "$work/out"
    start=$(now)
    "$fit" "${problem[@]}" "$@" -j "$jobs" -o "$work/out"
    end=$(now)
    best=$(smaller "$(elapsed "$start" "$end")" "$best")
  done
  printf '%.3f\n' "$best"
}

printf 'two parameters, 30 measurements, 8 starts (examples/fit), best of %s\n' "$repeat"
for options in "" "--profile"; do
  # shellcheck disable=SC2086
  t1=$(best_time 1 $options)
  # shellcheck disable=SC2086
  tn=$(best_time "$cores" $options)
  runs=$(sed -n 's/^Runs made: \([0-9]*\) simulations.*/\1/p' "$work/out/fit.txt")
  printf '%-10s -j 1: %6.2f s   -j %-3s %6.2f s   %5s runs   speed-up %.2f\n' "${options:-fit}" "$t1" "$cores" \
    "$tn" "$runs" "$(echo "$t1 $tn" | awk '{ printf "%.2f", $1 / $2 }')"
done
