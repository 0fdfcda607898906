#!/usr/bin/env bash
# Runs a study on a Slurm cluster: a job array of N tasks, each one part of
# the study, and a merge job that waits for the array and writes OUT.csv,
# the same table as one run of the study. The parts go to OUT.parts/; a
# task that is requeued or submitted again goes on from its part.
#
#   slurm-study.sh [--wait] N OUT.csv INPUT... [tavrek-study options]
#
# TAVREK_STUDY names the program (default: tavrek-study on PATH);
# SBATCH_ARGS adds sbatch options to both jobs (e.g. "--partition=long");
# each task uses the cores it is given (--cpus-per-task).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
study=${TAVREK_STUDY:-tavrek-study}
wait=()
if [ "${1:-}" = "--wait" ]; then
  wait=(--wait)
  shift
fi
if [ $# -lt 3 ] || ! [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "usage: slurm-study.sh [--wait] N OUT.csv INPUT... [tavrek-study options]" >&2
  exit 2
fi
parts=$1 out=$2
shift 2
dir="${out%.csv}.parts"
mkdir -p "$dir"
# shellcheck disable=SC2086  # SBATCH_ARGS is a list of options
array=$(sbatch --parsable --array="1-$parts" --job-name=tavrek-study --output="$dir/slurm-%a.log" \
  ${SBATCH_ARGS:-} "$here/study-part.sbatch" "$study" "$parts" "$dir" "$@")
array=${array%%;*}
merge_command=$(printf '%q ' "$study" merge --out "$out")
for k in $(seq 1 "$parts"); do merge_command+=$(printf '%q ' "$dir/part-$k.csv"); done
# shellcheck disable=SC2086
merge=$(sbatch --parsable "${wait[@]}" --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --job-name=tavrek-study-merge --output="$dir/merge.log" ${SBATCH_ARGS:-} --wrap "$merge_command")
echo "slurm-study: parts in job array ${array}, merge in job ${merge%%;*}: $out"
