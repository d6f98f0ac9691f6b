#!/usr/bin/env bash
# Peak resident memory of cellsweep against the number of points: sweeps
# of 10^5, 10^6 and 10^7 points of examples/datap.txt (each point stored
# with its time course and fluxes), measured by GNU time's %M. The
# database of 10^7 points is about 21 GB; set SIZES="100000 1000000" to
# leave it out.
#
#   bench/sweep_memory.sh [BUILD_DIR]     (default: build; TMPDIR: where the databases go)
set -euo pipefail

source "$(dirname "$0")/common.sh" "${1:-}"
need_program cellsweep "run make first"
need_gnu_time
sweep="$build/cellsweep"

for n in ${SIZES:-100000 1000000 10000000}; do
  rm -rf "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$sweep" --base "$root/examples/datap.txt" \
    --vary beta=0.01:0.05:$((n / 100)) --vary inkcc=0:4e-8:100 -o "$work/out" 2>/dev/null
  read -r seconds kilobytes <"$work/time"
  bytes=$(stat -c %s "$work/out/sweep.db")
  awk -v n="$n" -v s="$seconds" -v k="$kilobytes" -v b="$bytes" 'BEGIN {
    printf "%10d points: peak RSS %7.1f MB, %8.1f s, database %8.1f MB\n", n, k / 1024, s, b / 1e6 }'
done
