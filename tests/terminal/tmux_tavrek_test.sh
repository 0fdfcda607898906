#!/usr/bin/env bash
# A short keyboard run of the whole program over the terminal front end in
# tmux: the banner, the dialogue on its defaults, two periods on the chart
# (in symbols, as tmux shows no images), a quit, the summary, and the
# terminal given back with the last screen readable.
# Usage: tmux_tavrek_test.sh <tavrek binary>. Exit 77 (skip) without tmux.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/tmux_lib.sh"

# Waits (up to 10 s) until the screen is no longer `before`.
wait_change() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(screen)" != "$1" ] && return 0
        sleep 0.05
    done
    fail "screen did not change"
    return 1
}

start 80 25 TAVREK_HOST=terminal COLORTERM=truecolor
wait_for "Press the   K   or   B   key now -->"
has "$(screen)" "TAVREK.EXE...Version 9403" || fail "banner"
has "$(row 0)" "┌──" || fail "banner frame"
check test "$(pane '#{cursor_flag}')" = 0   # the program hides the cursor
has "$(screen_e)" "48;2;0;0;170" || fail "banner on blue"
T send-keys -t t k
wait_for "Specify filename to save Keyboard Scenario [tavrek] :"

# Every question on its default, until the chart asks for period 1.
for ((n = 0; n < 30; n++)); do
    has "$(row 0)" "PERIOD 1: Defect Expectancy =" && break
    before=$(screen)
    T send-keys -t t Enter
    wait_change "$before" || break
    sleep 0.1
done
wait_for "PERIOD 1: Defect Expectancy ="
has "$(row 1)" "Quit = q" || fail "quit hint on the chart"
has "$(row_e 0)" $'\e[38;2;170;170;170mPERIOD' || fail "prompt in the chart's white"
has "$(row_e 1)" $'\e[38;2;170;0;170mQuit' || fail "quit hint in magenta"
screen | grep -qF -e "▌" -e "🬭" || fail "chart drawn in block symbols"
screen_e | grep -qF "38;2;0;170;170" || fail "chart frame in cyan"

T send-keys -t t 2 0 Enter
wait_for "PERIOD  1: True Index  ="
T send-keys -t t 1 . 5 Enter
wait_for "PERIOD 2: Defect Expectancy ="
T send-keys -t t q Enter
wait_for "End of display...      Press Any KEY."
has "$(screen)" "Screen Print: press E, G, O or L key." || fail "screen print offer"
T send-keys -t t Enter
wait_for "True Index Within I"
# Written across the chart's bottom border, and still readable.
wait_for "Press Any KEY..."
T send-keys -t t Enter
wait_for "Maximum Cycles ?"
has "$(row_e 0)" "38;2;" || fail "cycles window in colour"
T send-keys -t t 1 0 0 Enter
wait_for "Press Any Key to Exit TAVREK..."
has "$(screen)" "Summary of TAVREK Results in 100 Cycles..." || fail "summary"
has "$(screen)" "Overall % :" || fail "overall coverage"
T send-keys -t t Enter
wait_for "EXIT=1"   # a quit during the chart
check test "$(pane '#{alternate_on}')" = 0
check test "$(pane '#{cursor_flag}')" = 1
has "$(screen)" "TAVREK created a Simulation Scenario file...tavrek.sim" || fail "last screen printed"
# Above it, in the scrollback, the summary the program cleared before it.
printed=$(T capture-pane -p -S -200 -t t)
has "$printed" "Summary of TAVREK Results in 100 Cycles..." || fail "summary not left on the terminal"
summary_line=$(grep -n "Summary of TAVREK Results" <<<"$printed" | tail -1 | cut -d: -f1)
reminder_line=$(grep -n "TAVREK created a Simulation Scenario file" <<<"$printed" | tail -1 | cut -d: -f1)
check test "${summary_line:-0}" -lt "${reminder_line:-0}"
has "$(screen_e)" "38;2;" && fail "colours left on the printed screen"
check test -s "$work/tavrek.out"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all tmux checks of the whole program passed"
