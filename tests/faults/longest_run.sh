#!/usr/bin/env bash
# The largest runs at their full length, 250,000 cycles, in the sanitizer
# build (./test runs them there with fewer cycles, to stay fast). Takes a
# minute or so. Usage: tests/faults/longest_run.sh [build dir, default build/asan]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$repo/build/asan}
cmake --build "$build" --target faults_test tavrek
start=$(date +%s)
TAVREK_FAULTS_CYCLES=250000 "$build/tests/faults/faults_test" --gtest_filter='Largest/Limits.*'
echo "longest runs: $(( $(date +%s) - start )) s"
