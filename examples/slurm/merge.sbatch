#!/bin/bash
# Merges the shards of sweep.sbatch into one sweep, $results/merged/sweep.db
# (and its summary.csv). Submit it with a dependency on the array job, so
# that it runs once every task has succeeded:
#
#   sbatch --dependency=afterok:$jobid merge.sbatch
#
# If a task fails, Slurm cancels this job (--kill-on-invalid-dep); submit it
# again once the failed tasks have been run again. Without Slurm, run it
# with bash in the directory that holds sweep.conf.
#
#SBATCH --job-name=cellsweep-merge
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%j-merge.out
#SBATCH --kill-on-invalid-dep=yes
##SBATCH --partition=YOUR_PARTITION
set -euo pipefail
cd "${SLURM_SUBMIT_DIR:-.}"
source ./sweep.conf

# The merge checks that the shards belong to one sweep and names the points
# and shards that are missing (then it exits 1 and leaves merged.part/).
rm -rf "$results/merged.part"
cellsweep merge "$results/merged.part" "$results"/shard-*-of-*
rm -rf "$results/merged"
mv "$results/merged.part" "$results/merged"
echo "merged into $results/merged/sweep.db"
