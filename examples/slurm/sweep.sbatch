#!/bin/bash
# One task of a cellsweep job array: runs its shard of the sweep in sweep.conf.
# Submit it from the directory that holds sweep.conf, then the merge after it:
#
#   jobid=$(sbatch --parsable --array=0-63 sweep.sbatch)
#   sbatch --dependency=afterok:$jobid merge.sbatch
#
# The array's size is the number of shards; nothing else needs to know it.
# A task that failed is run again, and completes its shard without redoing
# the points it stored, with
#
#   scontrol requeue ${jobid}_7
#
# (or, once Slurm has forgotten the job, by submitting the array again:
# the tasks whose shard is complete end at once). Then submit the merge again.
#
# Edit the partition (remove one '#' and name yours) and, if you like, the
# CPUs per task and the time limit; the sweep itself is in sweep.conf.
#
#SBATCH --job-name=cellsweep
#SBATCH --array=0-63
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=slurm-%A_%a.out
##SBATCH --partition=YOUR_PARTITION
set -euo pipefail
cd "${SLURM_SUBMIT_DIR:-.}"
source ./sweep.conf

# --shard slurm: this task's shard of the array, in
# $results/shard-IIII-of-NNNN (I counts from 0 even when the array does not).
# --resume: start the shard, or run only the points it still lacks.
cellsweep "${sweep_options[@]}" --shard slurm --resume -j "${SLURM_CPUS_PER_TASK:-1}" -o "$results"
