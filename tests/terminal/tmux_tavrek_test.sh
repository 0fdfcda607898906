#!/usr/bin/env bash
# A short keyboard run of the whole program over the terminal front end in
# tmux: the banner, the dialogue on its defaults, two periods on the chart
# (in symbols, as tmux shows no images), a quit, the summary, and the
# terminal given back with the last screen readable.
# Usage: tmux_tavrek_test.sh <tavrek binary>. Exit 77 (skip) without tmux.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/tmux_lib.sh"

# Waits (up to 60 s) until the screen is no longer `before`.
screen_is_not() { [ "$(screen)" != "$1" ]; }
wait_change() {
    wait_until 60 screen_is_not "$1" && return 0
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

# Every question on its default: twelve, until the chart asks for period 1,
# each Enter once the screen has changed. Looking for the chart instead
# could send one more while a slow machine draws it, which the chart would
# take as its first answer. The dialogue keeps keys typed ahead.
for ((n = 0; n < 12; n++)); do
    before=$(screen)
    T send-keys -t t Enter
    wait_change "$before" || break
done
wait_for "PERIOD 1: Defect Expectancy ="
has "$(row 1)" "Quit = q" || fail "quit hint on the chart"
grep -qE $'\e\\[38;2;170;170;170m(\e\\[48;2;0;0;0m)?PERIOD' <<<"$(row_e 0)" ||
    fail "prompt in the chart's white"
grep -qE $'\e\\[38;2;170;0;170m(\e\\[48;2;0;0;0m)?Quit' <<<"$(row_e 1)" || fail "quit hint in magenta"
screen | grep -qF -e "▌" -e "🬭" || fail "chart drawn in block symbols"
# The labels drawn as text have nothing of their glyphs' pixels beside
# them: the column numbers, the index scale and "Std" stand among blanks.
labels_apart() {
    python3 - "$(screen)" <<'PY'
import re, sys
rows = sys.argv[1].split("\n")
bad = []
def apart(r, c):
    row = rows[r]
    left = row[c - 1] if c > 0 else " "
    right = row[c + 1] if c + 1 < len(row) else " "
    if left != " " or right != " ":
        bad.append(f"{row[c]!r} at row {r}: {left!r} {right!r}")
labels = [r for r, row in enumerate(rows) if re.fullmatch(r" *1 +2 +3 +4 +5 +6 +7 +8 +9 +0 +A +B *", row)]
if len(labels) != 1:
    bad.append("no row of column numbers")
else:
    for m in re.finditer(r"\S", rows[labels[0]]):
        apart(labels[0], m.start())
digits = [(r, m.start(1)) for r, row in enumerate(rows)
          for m in [re.match(r"(?: *[INDEX])? *([0-5]) \S", row)] if m]
if [rows[r][c] for r, c in digits] != list("012345"):
    bad.append(f"index scale {[rows[r][c] for r, c in digits]}")
for r, c in digits:
    if rows[r][c - 1] != " ":
        bad.append(f"left of index {rows[r][c]}")
std = [(r, len(row.rstrip()) - 1) for r, row in enumerate(rows) if row.rstrip()[-2:] in (" S", " t", " d")]
if "".join(rows[r][c] for r, c in std) != "Std":
    bad.append("no Std")
for r, c in std:
    apart(r, c)
print("\n".join(bad))
PY
}
check test -z "$(labels_apart)"
screen_e | grep -qF "38;2;0;170;170" || fail "chart frame in cyan"

T send-keys -t t 2 0 Enter
wait_for "PERIOD  1: True Index  ="
T send-keys -t t 1 . 5 Enter
wait_for "PERIOD 2: Defect Expectancy ="
T send-keys -t t q Enter
wait_for "End of display...      Press Any KEY."
# The line below may come a screen refresh later.
wait_for "Screen Print: press E, G, O or L key."
# A page printer's print: where the page went, in the title.
T send-keys -t t L
wait_for "True Index Within I"
# Written across the chart's bottom border, and still readable.
wait_for "Press Any KEY..."
title_is() { [ "$(pane '#{pane_title}')" = "$1" ]; }
wait_until 60 title_is "TAVREK - page saved to $work/out-001.png" ||
    fail "title after the print: $(pane '#{pane_title}')"
# Of the prompt's glyphs nothing beside it; the border goes on after it, and
# the foot of the index scale's 5 that it covers is still read as a 5.
prompt_row=$(screen | grep -n "^Press Any KEY\.\.\." | cut -d: -f1)
has "$(screen | sed -n "${prompt_row}p")" "Press Any KEY...                🬋" || fail "after the prompt"
grep -qE "^ +5 " <<<"$(screen | sed -n "$((prompt_row - 1))p")" || fail "index 5 above the prompt"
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
# The last screen, and above it, in the scrollback, the summary the program
# cleared before it (the printer's note comes after them).
printed=$(T capture-pane -p -S -200 -t t)
has "$printed" "TAVREK created a Simulation Scenario file...tavrek.sim" || fail "last screen printed"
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
