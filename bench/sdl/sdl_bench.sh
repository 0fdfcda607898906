#!/bin/bash
# Measurements of the desktop window under Xvfb, for sdl_bench:
#
#   sdl_bench.sh cycles TOOLS_DIR TAVREK   seconds of 250,000 simulation cycles
#                                          with the window presenting them
#   sdl_bench.sh headless TOOLS_DIR TAVREK seconds of the same whole run in
#                                          the headless host
#   sdl_bench.sh idle TOOLS_DIR TAVREK     percent of one core that TAVREK
#                                          uses while it waits for a key
#
# The scenario is the whole-program benchmark's: 3 history periods, 12
# plotted, window 6, Poisson, signal off. Prints one number; exit 77 when
# Xvfb or xdotool are missing.
set -u

mode=$1
tools=$(cd "$2" && pwd)
tavrek=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
case_name=bench-$mode

steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 1" "line 6" "line 1"
    "line 0" "line 3" "line 4" "line 1" "line 10" "line 1" "line 25" "line 1" "key Space")
for p in 4:1 10:1 25:1 40:1.2 6:1.2 12:0.8 4:1.5 10:1.5 25:1.5 40:2 6:1 12:1; do
    steps+=("line ${p%%:*}" "line ${p#*:}")
done
steps+=("key Space" "key Space")  # end of the chart, "Press Any KEY"

if [ "$mode" = headless ]; then
    dir=$(mktemp -d)
    for s in "${steps[@]}"; do echo "$s"; done >"$dir/script.txt"
    printf 'line 250000\nkey Space\n' >>"$dir/script.txt"
    start=$(date +%s.%N)
    env -C "$dir" TAVREK_HOST=headless TAVREK_SCRIPT=script.txt "$tavrek" >/dev/null 2>&1 </dev/null
    status=$?
    end=$(date +%s.%N)
    rm -rf "$dir"
    [ "$status" = 0 ] || { echo "sdl_bench: headless run ended with $status" >&2; exit 1; }
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
    exit 0
fi

# shellcheck source=../../tests/sdl/window_lib.sh
source "$(dirname "$0")/../../tests/sdl/window_lib.sh"

if [ "$mode" = idle ]; then
    # At the first question, with the cursor blinking.
    first=("key k")
    run_headless_steps "$work/headless" first
    start_program env TAVREK_HOST=sdl "$tavrek"
    expect_window "$work/headless/snap/s0.png" exact 30
    clk=$(getconf CLK_TCK)
    cpu() { awk '{ print $14 + $15 }' "/proc/$program_pid/stat"; }
    t0=$(cpu)
    s0=$(date +%s.%N)
    sleep 20
    t1=$(cpu)
    s1=$(date +%s.%N)
    awk -v t0="$t0" -v t1="$t1" -v clk="$clk" -v s0="$s0" -v s1="$s1" \
        'BEGIN { print 100 * (t1 - t0) / clk / (s1 - s0) }'
    exit 0
fi

# The snapshots of the dialogue come from a headless run with one cycle.
run_headless_steps "$work/headless" steps "$(printf 'snapshot s%d\nline 1\nkey Space' "${#steps[@]}")"$'\n'
[ "$headless_status" = 0 ] || fail "the headless run ended with $headless_status"
start_program env TAVREK_HOST=sdl "$tavrek"
type_steps "$work/headless" steps
expect_window "$work/headless/snap/s${#steps[@]}.png" exact 30
xdotool type --delay 0 250000 || fail "xdotool"
xdotool key Return || fail "xdotool"
start=$(date +%s.%N)
# The summary reaches the output file when the run files close, just
# before the last key.
summary_written() { tail -c 4000 "$run/tavrek.out" 2>/dev/null | grep -q 'Summary of TAVREK Results'; }
for ((i = 0; i < 60000; i++)); do
    summary_written && break
    sleep 0.01
done
end=$(date +%s.%N)
summary_written || fail "no summary after 10 minutes"
xdotool key space
wait_until 30 program_ended || fail "the run did not end"
[ "$status" = 0 ] || fail "status $status"
awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
