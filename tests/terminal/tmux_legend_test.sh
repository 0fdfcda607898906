#!/usr/bin/env bash
# The chart of docs/legend.sim replayed in tmux at 80 x 25, in symbols: the
# cross, circle and best-estimate bar drawn as characters of their own, each
# one of them, and the numbers written up a column for boxes below the plot
# each read down the cells of their column, one character a row, never into
# a neighbour's nor into the letters pinned beside them; month 7's is
# crossed by the average line, its circle and its letter.
# Usage: tmux_legend_test.sh <tavrek binary>. Exit 77 (skip) without tmux.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
legend=$(cd "$(dirname "$0")/../../docs" && pwd)/legend.sim
source "$(dirname "$0")/tmux_lib.sh"

cp "$legend" "$work/"
start 80 25 TAVREK_HOST=terminal COLORTERM=truecolor
wait_for "Press the   K   or   B   key now -->"
T send-keys -t t b
wait_for "Return Key: Selects the Highlighted File."
T send-keys -t t Enter
wait_for "Specify filename for Detailed TAVREK Output [legend] :"
T send-keys -t t Enter
wait_for "Specify filename for QMP / TELSAR input [legend] :"
T send-keys -t t Enter
wait_for "Press Q to QUIT now...Other Key to Continue..."
T send-keys -t t Space
wait_for "Press Other Key to Continue..."
T send-keys -t t Space
wait_for "End of display...      Press Any KEY."

numbers_down() {
    python3 - "$(screen)" <<'PY'
import sys
rows = sys.argv[1].split("\n")
width = max(len(r) for r in rows)
rows = [r.ljust(width) for r in rows]
found = []
number = lambda ch: ch.isdigit() or ch == "."
for c in range(width):
    column = " " + "".join(r[c] for r in rows) + " "
    for i in range(1, len(column) - 4):
        s = column[i:i + 4]
        if s[0].isdigit() and s[1] == "." and s[2:].isdigit():
            # Glued to what stands above or below it in the column.
            glued = number(column[i - 1]) or number(column[i + 4])
            found.append(("glued:" if glued else "") + s)
print(" ".join(found))
PY
}
# The marks inside the plot as characters, each in its colour: crosses,
# circles, best-estimate bars and the letters pinned to the bottom level.
marks() {
    python3 - "$(screen_e)" <<'PY'
import re, sys
colour = {"X": "170;170;170", "o": "170;0;170", "═": "0;170;170", "T": "170;0;170"}
count = {k: 0 for k in colour}
for line in sys.argv[1].split("\n"):
    fg = ""
    col = 0
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line):
        if m.group(1) is not None:
            c = re.search(r"38;2;(\d+;\d+;\d+)", m.group(1))
            if c: fg = c.group(1)
            continue
        ch = m.group(2)
        if col > 10 and ch in colour and fg == colour[ch]:
            count[ch] += 1
        col += 1
print(" ".join(f"{k}{v}" for k, v in count.items()))
PY
}
read -r crosses circles bars pinned <<<"$(marks)"
# The run's .out: observed indices of 7 months and averages of 8 within
# the plot, 7 best estimates with their boxes, true indices of 4 months
# below it.
check test "$crosses" = X7
check test "$circles" = o8
check test "${bars#═}" -ge 9
check test "$pinned" = T4
# Months 7 to 10 (their boxes start at 5.53, 5.47, 5.37 and 5.50).
check test "$(numbers_down)" = "5.53 5.47 5.37 5.50"
# Across the rows of the plot no two characters of numbers stand side by
# side: a number's own are one under the other.
side_by_side() {
    python3 - "$(screen)" <<'PY'
import re, sys
for line in sys.argv[1].split("\n")[3:]:
    for m in re.finditer(r"[0-9.]{2,}", line[11:]):
        print(m.group(0))
PY
}
check test -z "$(side_by_side)"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the legend's chart in symbols shows its numbers apart"
