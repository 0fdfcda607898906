#!/usr/bin/env bash
# Fuzzes every target for N seconds (default 120), all at once, with clang's
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in build/fuzz.
# New inputs that reach new code go to build/fuzz/corpus/<target>/ (not kept);
# an input that crashes or hangs a target is copied into
# fuzz/corpus/<target>/ so that every ./test replays it from then on.
# Usage: fuzz/run_fuzzers.sh [seconds] [target...]
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(method_params batch_answers headless_script printer_decoder term_keys rate_input)
case $seconds in ''|*[!0-9]*) echo "fuzz: seconds must be a whole number: $seconds" >&2; exit 2 ;; esac

dir=build/fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVREK_SANITIZE=ON -DTAVREK_FUZZ=ON -DTAVREK_BENCH=OFF
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

abs_dir=$repo/$dir
# The targets' private folders go into one folder of this session, removed
# when it ends, however it ends; nothing else is touched.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
session=$(mktemp -d "$shm/tavrek-fuzz-session.XXXXXX")
trap 'rm -rf -- "$session"' EXIT
export TAVREK_FUZZ_DIR=$session
pids=()
for t in "${targets[@]}"; do
  work=$abs_dir/corpus/$t
  crashes=$abs_dir/crashes/$t
  mkdir -p "$work" "$crashes"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$repo/fuzz/$t.dict")
  # Absolute paths: some targets work in a private current directory.
  "$abs_dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$crashes/" "${dict[@]}" \
    "$work" "$repo/fuzz/corpus/$t" >"$abs_dir/fuzz-$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}" || true
  log=$abs_dir/fuzz-$t.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  found=0
  for f in "$abs_dir/crashes/$t"/*; do
    [ -f "$f" ] || continue
    found=$((found + 1))
    cp "$f" "fuzz/corpus/$t/$(basename "$f")"
    mv "$f" "$f.kept"
  done
  printf 'fuzz %-16s %ss  %s runs  %s/s  %d crash(es)\n' "$t" "$seconds" "${runs:-?}" "${rate:-?}" "$found"
  if [ "$found" -gt 0 ]; then
    status=1
    echo "  log: $dir/fuzz-$t.log; reproducers kept in fuzz/corpus/$t/" >&2
  fi
done
exit $status
