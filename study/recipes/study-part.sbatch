#!/usr/bin/env bash
# One task of slurm-study.sh's job array: part SLURM_ARRAY_TASK_ID of N.
#   study-part.sbatch PROGRAM N DIR INPUT... [tavrek-study options]
set -euo pipefail
study=$1 parts=$2 dir=$3
shift 3
k=${SLURM_ARRAY_TASK_ID:?not run as a task of a job array}
exec "$study" "$@" --shard "$k/$parts" --jobs "${SLURM_CPUS_PER_TASK:-1}" --out "$dir/part-$k.csv"
