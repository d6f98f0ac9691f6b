#!/usr/bin/env bash
# The cluster example end to end on a real single-node Slurm: starts the
# cluster in a temporary directory, submits examples/slurm/sweep.sbatch as a
# 4-task array over a sweep of 3,000 points and merge.sbatch after it, and
# checks the merged result against the same sweep run by one cellsweep.
#
#   slurm_sweep_test.sh CELLSWEEP EXAMPLES_DIR
#
# Exit status 77 (skipped) when Slurm or munge is not installed or the test
# does not run as root; 0 when it passed; 1 otherwise.
set -euo pipefail

cellsweep=$(realpath "$1")
examples=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
skip=77

for command in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel setpriv; do
  if ! command -v "$command" >/dev/null; then
    echo "skipped: $command not found (install slurm-wlm and munge)"
    exit $skip
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: starting munged as the munge user and slurmd needs root"
  exit $skip
fi
id munge >/dev/null 2>&1 || { echo "skipped: no munge user"; exit $skip; }

# shellcheck source=slurm_cluster.sh
. "$here/slurm_cluster.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/cellbalance-slurm.XXXXXX")
chmod 755 "$work"   # munged, running as the munge user, must reach its files below
passed=0
finish() {
  cluster_stop || passed=0
  if [ "$passed" = 1 ]; then
    rm -rf "$work"
  else
    cluster_logs
    echo "FAILED; files kept in $work"
  fi
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  exit 1
}

started=$SECONDS
cluster_start "$work/cluster" || fail "the cluster did not start"
echo "cluster up after $((SECONDS - started)) s"

# The submission directory, as a user would set it up: the example scripts,
# a parameter file and sweep.conf. Only the sweep differs from the shipped one.
submit=$work/submit
mkdir "$submit"
cp "$examples/slurm/sweep.sbatch" "$examples/slurm/merge.sbatch" "$submit/"
cp "$examples/datap.txt" "$submit/datap.txt"
sed -e 's/^sweep_options=.*/sweep_options=(--base datap.txt --vary beta=0.01:0.05:50 --vary inkcc=0:4e-8:60)/' \
  "$examples/slurm/sweep.conf" >"$submit/sweep.conf"
grep -q 'beta=0.01:0.05:50' "$submit/sweep.conf" || fail "sweep.conf has no sweep_options line to replace"
cd "$submit"
export PATH="$(dirname "$cellsweep"):$PATH"

# What the README says to run, with 4 tasks of 2 CPUs on this one node.
jobid=$(sbatch --parsable --array=0-3 --cpus-per-task=2 sweep.sbatch)
mergeid=$(sbatch --parsable --dependency=afterok:"$jobid" merge.sbatch)
echo "submitted array job $jobid and merge job $mergeid"
cluster_wait_jobs 90 "$jobid" "$mergeid" || fail "jobs still queued after 90 s: $(squeue -h -o '%i %T %r')"

tasks=$(cluster_job_states "$jobid")
echo "$tasks" | sed 's/^/  array task /'
[ "$(echo "$tasks" | grep -c ' COMPLETED 0:0$')" = 4 ] || fail "not all 4 tasks completed: $tasks"
merge=$(cluster_job_states "$mergeid")
echo "  merge job $merge"
[ "$merge" = "$mergeid COMPLETED 0:0" ] || fail "the merge job did not complete: $merge"
for shard in 0 1 2 3; do
  [ "$(($(wc -l <results/shard-000$shard-of-0004/summary.csv) - 1))" = 750 ] ||
    fail "shard $shard does not hold 750 points"
done

# The same sweep on one machine, in one cellsweep.
# shellcheck source=/dev/null
source ./sweep.conf
cellsweep "${sweep_options[@]}" -o "$work/single"
[ "$(($(wc -l <"$work/single/summary.csv") - 1))" = 3000 ] || fail "the one-machine run has not 3000 points"
cmp "$results/summary.csv" "$work/single/summary.csv" || fail "merged summary differs from the one-machine run"
echo "merged summary of 3000 points equals the one-machine run"

echo "passed in $((SECONDS - started)) s"
passed=1
