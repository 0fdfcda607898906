#!/usr/bin/env bash
# The whole program over the terminal front end in tmux, its answers pasted
# at once: the dialogue and the twelve months, 229 keys, far more than the
# PC's 15-key ring, give the run files of the same keys typed one at each
# prompt (a headless run); and the four bad months' tunes, one right after
# another, give four signals, each rung and told in the title.
# Usage: tmux_paste_test.sh <tavrek binary>. Exit 77 (skip) without tmux.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/tmux_lib.sh"

# Every question on its default but the seed; months 1 to 4 wholly above
# the standard index (a bad month each), the others holding it.
answers=("" "" "" "" "" "" 7 "" "" "" "" "")
for ((m = 1; m <= 12; m++)); do
    if [ $m -le 4 ]; then answers+=(200.0000 3.000000); else answers+=(4.000000 1.000000); fi
done
paste=
script="key k"$'\n'
for a in "${answers[@]}"; do
    paste+="$a"$'\n'
    script+="line $a"$'\n'
done
# The end of display, its counts, the cycles and the summary.
script+=$'key Enter\nkey Enter\nline 100\nkey Enter\n'
check test "${#paste}" -ge 200

headless=$work/headless
mkdir -p "$headless"
printf '%s' "$script" >"$headless/script.txt"
env -C "$headless" TAVREK_HOST=headless TAVREK_SCRIPT=script.txt TAVREK_SNAPSHOTS=snap "$program" \
    >"$headless/stdout" 2>"$headless/stderr" </dev/null
check test $? = 0
# A bell a good month, three a bad one.
bad=$(grep -c '^bad month' "$headless/snap/quality.txt")
good=$(grep -c '^good month' "$headless/snap/quality.txt")
check test "$(head -n4 "$headless/snap/quality.txt" | tr '\n' ' ')" = \
    "bad month (1) bad month (2) bad month (3) bad month (4) "

# Without a sound device the bell and the title are the only signals.
start 80 25 TAVREK_HOST=terminal SDL_AUDIODRIVER=no-such-driver
wait_for "Press the   K   or   B   key now -->"
T pipe-pane -t t -o "cat >>'$work/pane.out'"
T send-keys -t t k
wait_for "Specify filename to save Keyboard Scenario [tavrek] :"
# A paste: tmux sends the buffer at once, each line feed as Enter.
T set-buffer -b answers "$paste"
T paste-buffer -b answers -t t
title_is() { [ "$(pane '#{pane_title}')" = "$1" ]; }
for month in 1 2 3 4; do
    wait_until 60 title_is "TAVREK - bad month ($month)" ||
        fail "title at month $month: $(pane '#{pane_title}')"
done
wait_for "End of display...      Press Any KEY."
bells() { tr -cd '\a' <"$work/pane.out" | wc -c; }
has_bells() { [ "$(bells)" -ge "$1" ]; }
wait_until 60 has_bells $((3 * bad + good))
check test "$(bells)" = $((3 * bad + good))
T send-keys -t t Enter
wait_for "True Index Within I"
T send-keys -t t Enter
wait_for "Maximum Cycles ?"
T send-keys -t t 1 0 0 Enter
wait_for "Press Any Key to Exit TAVREK..."
T send-keys -t t Enter
wait_for "EXIT=0"
for f in tavrek.sim tavrek.out tavrek.win; do
    grep -v -e 'Date/Time Stamp' -e 'Elapsed Simulation Time' "$headless/$f" >"$work/want"
    grep -v -e 'Date/Time Stamp' -e 'Elapsed Simulation Time' "$work/$f" >"$work/got" 2>/dev/null
    cmp -s "$work/want" "$work/got" || fail "$f differs from the typed run: $(diff "$work/want" "$work/got" | head -5)"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the pasted run over the terminal gave the typed run"
