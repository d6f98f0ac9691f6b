#!/usr/bin/env bash
# The cluster example end to end on a real single-node Slurm. Starts the
# cluster in a temporary directory, then
#  1. submits examples/slurm/sweep.sbatch as a 4-task array over a Sobol
#     sample of 3,000 points and merge.sbatch after it, as the README says,
#     and checks that the merged database equals the same sweep run by one
#     cellsweep, point for point;
#  2. kills one task's cellsweep once it has committed its first block of
#     points (where the phase hook halts it), requeues the task and checks
#     that it completes its shard without running again the points it had
#     stored, and that the merge submitted again equals the one-machine run.
#
#   slurm_sweep_test.sh CELLSWEEP EXAMPLES_DIR
#
# Exit status 77 (skipped) when Slurm, munge or the sqlite3 shell is not
# installed or the test does not run as root; 0 when it passed; 1 otherwise.
set -euo pipefail

cellsweep=$(realpath "$1")
examples=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
skip=77

for command in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel setpriv sqlite3; do
  if ! command -v "$command" >/dev/null; then
    echo "skipped: $command not found (install slurm-wlm, munge and sqlite3)"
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
# shellcheck source=same_sweep.sh
. "$here/same_sweep.sh"

budget_end=$((SECONDS + 140))
work=$(mktemp -d "${TMPDIR:-/tmp}/cellbalance-slurm.XXXXXX")
chmod 755 "$work"   # munged, running as the munge user, must reach its files below
passed=0
finish() {
  cluster_stop || passed=0
  if [ "$passed" = 1 ]; then
    rm -rf "$work"
  else
    cluster_logs
    for log in "$work"/*/slurm-*.out; do
      [ -f "$log" ] && { echo "----- $log"; tail -n 20 "$log"; }
    done
    echo "FAILED; files kept in $work"
  fi
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  exit 1
}

# A submission directory as a user sets it up: the example scripts, a
# parameter file and sweep.conf, whose sweep_options line is replaced.
submission() {
  local dir=$1 options=$2
  mkdir "$dir"
  cp "$examples/slurm/sweep.sbatch" "$examples/slurm/merge.sbatch" "$dir/"
  cp "$examples/datap.txt" "$dir/datap.txt"
  awk -v options="sweep_options=($options)" '
    /^sweep_options=\(/ { print options; skipping = !/\)$/; next }
    skipping { skipping = !/\)$/; next }
    { print }' "$examples/slurm/sweep.conf" >"$dir/sweep.conf"
  grep -qxF "sweep_options=($options)" "$dir/sweep.conf" || fail "sweep.conf has no sweep_options to replace"
}

# Waits for jobs, at most until the test's time is up: 140 s from its start,
# well inside ctest's limit (180 s), so that the trap always gets to stop the
# cluster.
wait_jobs() {
  cluster_wait_jobs $((budget_end - SECONDS)) "$@" ||
    fail "out of time with jobs still queued: $(squeue -h -o '%i %T %r' | tr '\n' ';')"
}

started=$SECONDS
cluster_start "$work/cluster" || fail "the cluster did not start"
echo "cluster up after $((SECONDS - started)) s"
export PATH="$(dirname "$cellsweep"):$PATH"

# 1. The README's commands, with 4 tasks of 2 CPUs on this one node.
sample='--base datap.txt --design sobol:3000 --range beta=0.01:0.05 --range inkcc=0:4e-8 --range pk=0.01:0.05'
submission "$work/submit" "$sample"
cd "$work/submit"
jobid=$(sbatch --parsable --array=0-3 --cpus-per-task=2 sweep.sbatch)
mergeid=$(sbatch --parsable --dependency=afterok:"$jobid" merge.sbatch)
echo "submitted array job $jobid and merge job $mergeid"
wait_jobs "$jobid" "$mergeid"
tasks=$(cluster_job_states "$jobid")
echo "$tasks" | sed 's/^/  array task /'
[ "$(grep -c ' COMPLETED 0:0$' <<<"$tasks")" = 4 ] || fail "not all 4 tasks completed"
merge=$(cluster_job_states "$mergeid")
echo "  merge job $merge"
[ "$merge" = "$mergeid COMPLETED 0:0" ] || fail "the merge job did not complete"
for shard in 0 1 2 3; do
  db=results/shard-000$shard-of-0004/sweep.db
  [ "$(sqlite3 "$db" 'SELECT count(*) FROM points')" = 750 ] || fail "$db does not hold 750 points"
  [ "$(sqlite3 "$db" "SELECT count(*) FROM points WHERE point % 4 != $shard")" = 0 ] || fail "$db holds other shards' points"
done
# shellcheck source=/dev/null
source ./sweep.conf
cellsweep "${sweep_options[@]}" -o "$work/single" || fail "the one-machine run failed"
same_sweep results/merged/sweep.db "$work/single/sweep.db" || fail "the merged sweep differs from the one-machine run"
cmp results/merged/summary.csv "$work/single/summary.csv" || fail "the merged summary differs"
echo "merged database of $(sqlite3 results/merged/sweep.db 'SELECT count(*) FROM points') points equals the one-machine run"

# 2. A task killed in the middle, requeued, completes its shard. The
# tasks' cellsweep halts itself once its first block of points is
# committed (the phase hook, passed on by sbatch with the environment):
# with one thread, a commit holds at most 8 blocks of 1,024 points, so
# that a shard of 10,000 points is then still running, on any machine.
shard_points=10000
design="--base datap.txt --design sobol:$((2 * shard_points)) --range inkcc=0:4e-8 --range pk=0.01:0.05"
submission "$work/again" "$design"
cd "$work/again"
jobid=$(CELLBALANCE_RAISE_AT=commit:1:STOP sbatch --parsable --array=0-1 --cpus-per-task=1 sweep.sbatch)
mergeid=$(sbatch --parsable --dependency=afterok:"$jobid" merge.sbatch)
db=results/shard-0001-of-0002/sweep.db
deadline=$((SECONDS + 60 < budget_end ? SECONDS + 60 : budget_end))
# The PID of the cellsweep of task $1 of the array job if it has halted
# itself, else nothing: of this cluster (other tests may run their own,
# with the same job numbers), of this array job, that task.
halted_task() {
  local task=$1 environ proc
  for environ in $(grep -lzx "CELLBALANCE_TEST_CLUSTER=$cluster_dir" /proc/[0-9]*/environ 2>/dev/null || true); do
    proc=${environ%/environ}
    [ "$(cat "$proc/comm" 2>/dev/null)" = cellsweep ] || continue
    grep -qzx "SLURM_ARRAY_JOB_ID=$jobid" "$environ" 2>/dev/null || continue
    grep -qzx "SLURM_ARRAY_TASK_ID=$task" "$environ" 2>/dev/null || continue
    # The state after the command's name in /proc/PID/stat: T when halted.
    if [ "$(sed 's/^.*) //' "$proc/stat" 2>/dev/null | cut -d' ' -f1)" = T ]; then echo "${proc#/proc/}"; fi
  done
  return 0
}
# Lets task 0 go on once it halts, and kills task 1 once it halts.
victim="" survivor=""
until [ -n "$victim" ] && [ -n "$survivor" ]; do
  [ -n "$survivor" ] || { survivor=$(halted_task 0); [ -z "$survivor" ] || kill -CONT "$survivor"; }
  [ -n "$victim" ] || victim=$(halted_task 1)
  [ $SECONDS -lt $deadline ] || fail "the tasks did not halt after their first commit"
  [ -n "$victim" ] && [ -n "$survivor" ] || sleep 0.05
done
kill -KILL "$victim"
echo "killed the cellsweep of task ${jobid}_1 (PID $victim)"
wait_jobs "$jobid" "$mergeid"
tasks=$(cluster_job_states "$jobid")
echo "$tasks" | sed 's/^/  array task /'
grep -q "^${jobid}_1 FAILED" <<<"$tasks" || fail "the killed task did not fail"
echo "  merge job $(cluster_job_states "$mergeid")"
stored=$(sqlite3 "$db" 'SELECT count(*) FROM points')
[ "$stored" -gt 0 ] && [ "$stored" -lt $shard_points ] || fail "the killed task stored $stored of $shard_points points"
echo "the killed task had stored $stored of its $shard_points points"

# What the README says for a failed task: requeue it (and start it now rather
# than after Slurm's requeue delay), and submit the merge again, after it.
scontrol requeue "${jobid}_1"
scontrol update JobId="${jobid}_1" StartTime=now
mergeid=$(sbatch --parsable --dependency=afterok:"${jobid}_1" merge.sbatch)
# The requeued task has the same environment: it halts after its first
# commit too, and goes on.
deadline=$((SECONDS + 60 < budget_end ? SECONDS + 60 : budget_end))
requeued=""
until [ -n "$requeued" ]; do
  requeued=$(halted_task 1)
  [ -z "$requeued" ] || break
  [ $SECONDS -lt $deadline ] || fail "the requeued task did not halt after its first commit"
  sleep 0.05
done
kill -CONT "$requeued"
wait_jobs "$jobid" "$mergeid"
tasks=$(cluster_job_states "$jobid")
echo "$tasks" | sed 's/^/  array task /'
[ "$(grep -c ' COMPLETED 0:0$' <<<"$tasks")" = 2 ] || fail "the requeued task did not complete"
merge=$(cluster_job_states "$mergeid")
echo "  merge job $merge"
[ "$merge" = "$mergeid COMPLETED 0:0" ] || fail "the merge job submitted again did not complete"
# The shard's runs: the killed one never ended; the requeued one ran the rest.
runs=$(sqlite3 "$db" "SELECT ifnull(ended, 'never ended') FROM runs ORDER BY run" | paste -sd, -)
ran=$(sqlite3 "$db" "SELECT points_run FROM runs ORDER BY run DESC LIMIT 1")
echo "runs of shard 1: $runs; the requeued task ran $ran points"
[ "$runs" = "never ended,finished" ] || fail "shard 1 was not run twice"
[ "$ran" = $((shard_points - stored)) ] ||
  fail "the requeued task did not run exactly the $((shard_points - stored)) missing points"
[ "$(sqlite3 "$db" 'SELECT count(*) FROM points')" = $shard_points ] || fail "shard 1 is not complete"
source ./sweep.conf
cellsweep "${sweep_options[@]}" -o "$work/single-again" || fail "the one-machine run failed"
same_sweep results/merged/sweep.db "$work/single-again/sweep.db" || fail "the merged sweep differs from the one-machine run"
echo "after the requeue the merged database of $((2 * shard_points)) points equals the one-machine run"

echo "passed in $((SECONDS - started)) s"
passed=1
