#!/usr/bin/env bash
# The recipes give the same table as one local run of the study:
#   recipes_test.sh parallel|dask|slurm PROGRAM REPO
# Exit 77 (a skip, with the reason) only where the engine cannot start here.
set -euo pipefail
engine=$1 program=$2 repo=$3
source "$repo/tests/support/wait_lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrek-study-$engine-XXXXXX")
cleanup() {
  if declare -F slurm_stop >/dev/null; then slurm_stop; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export TAVREK_STUDY=$program
recipes=$repo/study/recipes
cat >study.toml <<'EOF'
method = ["Q", "W"]
distribution = ["P", "G"]
width = [2, 6]
history = "full"
expectancy = 6
[step]
size = 2
month = 7
EOF
"$program" study.toml --cycles 40 --out local.csv >/dev/null

case $engine in
  parallel)
    "$recipes/parallel-study.sh" 3 engine.csv study.toml --cycles 40 >/dev/null 2>parallel.err ||
      { cat parallel.err >&2; exit 1; }
    ;;
  dask)
    python=/usr/bin/python3
    if ! "$python" -c 'import distributed' 2>/dev/null; then
      echo "SKIP: Debian's python3-distributed is not installed"
      exit 77
    fi
    "$python" "$recipes/dask_study.py" --parts 3 --workers 2 --out engine.csv -- study.toml --cycles 40 \
      >/dev/null 2>dask.err || { tail -20 dask.err >&2; exit 1; }
    ;;
  slurm)
    source "$repo/tests/study/private_slurm.sh"
    if ! slurm_start "$work/slurm"; then
      echo "SKIP: a Slurm of the test's own cannot start here: $slurm_reason"
      exit 77
    fi
    "$recipes/slurm-study.sh" --wait 3 engine.csv study.toml --cycles 40 >/dev/null
    ;;
esac
if ! cmp local.csv engine.csv; then
  diff local.csv engine.csv | head -20 >&2
  exit 1
fi
cmp local.svg engine.svg
echo "$engine: the same table as the local run"
