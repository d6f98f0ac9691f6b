#!/usr/bin/env bash
# Instructions per Euler step of the whole cellbalance process, counted by
# callgrind: the slow cell (the example cell with every transport 1000 times
# slower) for ten records of hp = 2000 steps, 20,000 steps without a steady
# state. Prints the process total, the same run with hp = 0 (start, set-up,
# the initial search and the report, no step) and the figure per step
# (the total over 20,000, as the performance target counts it).
#
#   bench/step_instructions.sh [BINARY]     (default: build-release/cellbalance)
#   MODE=baseline bench/step_instructions.sh [BUILD_DIR]
#
# MODE (fast, baseline or literal) runs BUILD_DIR/bench/cellbalance_mode
# (default build-release) with that search instead: baseline is the code a
# processor without AVX2 runs, literal the scan and ten root-finder runs.
#
# Use a Release build for the figures: cmake -S . -B build-release
# -DCMAKE_BUILD_TYPE=Release && cmake --build build-release. Needs valgrind.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=${MODE:-}
if [[ -n "$mode" ]]; then
  binary=$(realpath "${1:-$root/build-release}/bench/cellbalance_mode")
  arguments=("$mode")
else
  binary=$(realpath "${1:-$root/build-release/cellbalance}")
  arguments=()
fi
[[ -x "$binary" ]] || { echo "no program at $binary" >&2; exit 1; }
command -v valgrind > /dev/null || { echo "valgrind is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total instructions of one run with the given hp.
count() {
  mkdir -p "$work/$1"
  printf '%s\r\n' "long run, slow cell" "140 5.8 116 1.0 48.2" "1" "38 158 0.5 48" "0.00005 0.000039 1.5" \
    "0.00000382 0.0000284 0.000003 0.0000227" "0.00000001 0.00000001 0.00000001 2e-11 1e-11 0.0000001" \
    "$1" "end of parameters" > "$work/$1/datap.txt"
  (cd "$work/$1" && valgrind --tool=callgrind --callgrind-out-file="$work/$1/out" "$binary" "${arguments[@]}" 2>&1 >/dev/null) |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

steps=20000
total=$(count 2000)
none=$(count 0)
printf 'whole process, 20,000 steps:  %12d instructions\n' "$total"
printf 'same run without steps:       %12d instructions\n' "$none"
printf 'per Euler step:               %12d   (steps alone: %d)\n' $((total / steps)) $(((total - none) / steps))
