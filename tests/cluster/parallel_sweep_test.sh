#!/usr/bin/env bash
# The GNU parallel example end to end on this machine: examples/slurm/
# parallel.sh runs a sweep of 3,000 points in 4 shards, merge.sbatch (run by
# bash, without Slurm) merges them, and the merged database must equal the
# same sweep run by one cellsweep. A shard that failed runs again, alone,
# when the command is repeated.
#
#   parallel_sweep_test.sh CELLSWEEP EXAMPLES_DIR
#
# Exit status 77 (skipped) when GNU parallel or the sqlite3 shell is not
# installed.
set -euo pipefail

cellsweep=$(realpath "$1")
examples=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
if ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "skipped: GNU parallel is not installed"
  exit 77
fi
command -v sqlite3 >/dev/null || { echo "skipped: no sqlite3 shell"; exit 77; }
# shellcheck source=same_sweep.sh
. "$here/same_sweep.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/cellbalance-parallel.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cd "$work"
cp "$examples/slurm/parallel.sh" "$examples/slurm/merge.sbatch" .
cp "$examples/datap.txt" datap.txt
options='--base datap.txt --vary beta=0.01:0.05:50 --vary inkcc=0:4e-8:60'
awk -v options="sweep_options=($options)" '
  /^sweep_options=\(/ { print options; skipping = !/\)$/; next }
  skipping { skipping = !/\)$/; next }
  { print }' "$examples/slurm/sweep.conf" >sweep.conf
grep -qxF "sweep_options=($options)" sweep.conf || fail "sweep.conf has no sweep_options to replace"
mkdir bin
ln -s "$cellsweep" bin/cellsweep
export PATH="$work/bin:$PATH"

# Shard 2 fails the first time: its directory is taken by a file.
mkdir results
echo "in the way" >results/shard-0002-of-0004
if ./parallel.sh 4 >parallel.out 2>&1; then fail "parallel.sh succeeded with shard 2 blocked"; fi
[ "$(awk -F'\t' 'NR > 1 && $7 != 0' results/parallel.log | wc -l)" = 1 ] || fail "not exactly one shard failed"
rm results/shard-0002-of-0004
./parallel.sh 4 || fail "parallel.sh failed the second time"
[ "$(grep -c -- '--shard 2/4' results/parallel.log)" = 2 ] || fail "shard 2 did not run again"
[ "$(grep -c -- '--shard 1/4' results/parallel.log)" = 1 ] || fail "shard 1 ran again"

bash merge.sbatch
# shellcheck source=/dev/null
source ./sweep.conf
cellsweep "${sweep_options[@]}" -o single
same_sweep "$results/merged/sweep.db" single/sweep.db || fail "the merged sweep differs from the one-machine run"
echo "4 shards by GNU parallel, one run again after a failure, merged: equal to the one-machine run"
