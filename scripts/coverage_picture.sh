#!/usr/bin/env bash
# Makes docs/coverage-example.png, the README's picture of a coverage plot:
# a scripted run of TAVREK in a fresh folder, whose tavrek-coverage.svg is
# drawn as a PNG by rsvg-convert. Also leaves the run's table and plot beside
# the picture when given a folder: scripts/coverage_picture.sh [FOLDER].
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/deps.sh"
tavrek_ensure_packages "${TAVREK_DOCS_PACKAGES[@]}"

run_dir=$(mktemp -d)
trap 'rm -rf "$run_dir"' EXIT
# Keyboard input with the default names; TELSAR, Poisson, seed 1994, window
# 6, factor 1, no tune, two history periods; twelve periods with a shift of
# level and one expected to have nothing; 5000 cycles.
{
  printf 'key k\nline\nline\nline\nkey Space\n'
  printf 'line %s\n' W P 1994 6 1 0 2 4 1 5 1.2
  printf 'key Space\n'
  printf 'line %s\n' 4 1 10 0.5 20 2 0 4 1 8 1 12 1.5 30 1.5 6 0.8 4 1 50 3 40 0.3
  printf 'key Space\nkey Space\nline 5000\nkey Space\n'
} >"$run_dir/run.keys"
(cd "$run_dir" && TAVREK_HOST=headless TAVREK_SCRIPT=run.keys TAVREK_SNAPSHOTS=snap \
  "$repo/run" >/dev/null)

rsvg-convert -o "$repo/docs/coverage-example.png" "$run_dir/tavrek-coverage.svg"
if [ $# -gt 0 ]; then cp "$run_dir/tavrek.csv" "$run_dir/tavrek-coverage.svg" "$1"/; fi
echo "wrote docs/coverage-example.png"
