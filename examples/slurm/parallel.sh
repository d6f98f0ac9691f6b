#!/bin/bash
# The sweep of sweep.conf in SHARDS shards with GNU parallel, on this machine
# or over ssh on several machines that share the directory you run it from
# (and have cellsweep installed):
#
#   ./parallel.sh 8                        # 8 shards here, one after another
#   ./parallel.sh 64 node1,node2,node3     # 64 shards, one at a time per machine
#   bash merge.sbatch                      # then merge them, as on Slurm
#
# Each shard uses all cores of its machine and writes
# $results/shard-IIII-of-NNNN, the layout of a Slurm array. A shard that
# failed is run again by running the same command again: parallel's job log
# ($results/parallel.log) skips the shards that succeeded, and --resume
# runs only the points a failed shard lacks.
set -euo pipefail
shards=${1:?usage: parallel.sh SHARDS [HOST,HOST,...]}
hosts=${2:-:}   # ':' is this machine
source ./sweep.conf
mkdir -p "$results"

for ((i = 0; i < shards; i++)); do
  printf '%d shard-%04d-of-%04d\n' "$i" "$i" "$shards"
done | parallel --will-cite --colsep ' ' --jobs 1 --sshlogin "$hosts" --workdir "$PWD" \
    --joblog "$results/parallel.log" --resume-failed \
    cellsweep "${sweep_options[@]}" --shard "{1}/$shards" --resume -o "$results/{2}"
