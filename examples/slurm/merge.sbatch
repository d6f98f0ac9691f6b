#!/bin/bash
# Merges the shards of sweep.sbatch into one result. Submit it with a
# dependency on the array job, so that it runs only once every task succeeded:
#
#   sbatch --dependency=afterok:$jobid merge.sbatch
#
#SBATCH --job-name=cellsweep-merge
#SBATCH --time=00:30:00
#SBATCH --output=slurm-%j-merge.out
##SBATCH --partition=YOUR_PARTITION
set -euo pipefail
cd "${SLURM_SUBMIT_DIR:-.}"
source ./sweep.conf

# One header, then every shard's rows in point order.
shards=("$results"/shard-*/summary.csv)
{ head -n 1 "${shards[0]}"
  tail -q -n +2 "${shards[@]}" | sort -t, -k1,1n; } > "$results/summary.csv.part"
mv "$results/summary.csv.part" "$results/summary.csv"
echo "merged ${#shards[@]} shards into $results/summary.csv"
