#!/usr/bin/env bash
# Runs a study's N parts with GNU parallel, here or on the machines that
# parallel's --sshlogin gives it (through PARALLEL, e.g.
# PARALLEL="--sshlogin 4/node1,4/node2", with the program and the inputs
# at the same paths there), then merges them into OUT.csv, the same table
# as one run. The parts go to OUT.parts/; run it again to go on after a stop.
#
#   parallel-study.sh N OUT.csv INPUT... [tavrek-study options]
#
# TAVREK_STUDY names the program (default: tavrek-study on PATH).
set -euo pipefail
study=${TAVREK_STUDY:-tavrek-study}
if [ $# -lt 3 ] || ! [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "usage: parallel-study.sh N OUT.csv INPUT... [tavrek-study options]" >&2
  exit 2
fi
parts=$1 out=$2
shift 2
dir="${out%.csv}.parts"
mkdir -p "$dir"
# One part a job slot, one thread a part: parallel fills the cores.
parallel -q --halt now,fail=1 "$study" "$@" --shard "{}/$parts" --jobs 1 --out "$dir/part-{}.csv" \
  ::: $(seq 1 "$parts")
files=()
for k in $(seq 1 "$parts"); do files+=("$dir/part-$k.csv"); done
exec "$study" merge --out "$out" "${files[@]}"
