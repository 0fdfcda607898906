#!/usr/bin/env bash
# The chart as a sixel image in a real xterm (VT340 emulation) under Xvfb,
# at 80 x 25, 100 x 34 and 120 x 40: docs/legend.sim replayed to the end of
# its chart, then a screenshot must show the top text row where it belongs,
# the chart's bottom line and index labels above the last row, and nothing
# of the terminal's own white background (a scrolled screen shows it).
# Usage: xterm_sixel_test.sh <tavrek binary>. Exit 77 (skip) without the tools.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
legend=$(cd "$(dirname "$0")/../../docs" && pwd)/legend.sim
for tool in Xvfb xterm xdotool import python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
# shellcheck source=../support/wait_lib.sh
source "$(dirname "$0")/../support/wait_lib.sh"
xdotool() { timeout 60 xdotool "$@"; }
import() { timeout 60 import "$@"; }

work=$(mktemp -d)
xvfb_pid=
xterm_pid=
stop() {
    if [ -n "$1" ] && kill "$1" 2>/dev/null && ! wait_until 5 ended "$1"; then kill -9 "$1" 2>/dev/null; fi
    [ -n "$1" ] && wait "$1" 2>/dev/null
}
cleanup() {
    stop "$xterm_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT HUP
case "${ASAN_OPTIONS:-}" in
*detect_leaks=0*) ;;
*) export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" ;;
esac

Xvfb -displayfd 3 -screen 0 1600x1200x24 -r -nolisten tcp -noreset 3>"$work/display" \
    </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 60 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

failures=0
fail() {
    echo "FAIL ($size): $*"
    failures=$((failures + 1))
}

# The window's picture, as the screen shows it.
shoot() {
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$wid") || return 1
    eval "$geometry"  # X, Y, WIDTH, HEIGHT
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 "$work/shot.ppm" 2>/dev/null
}

# Checks the screenshot against the layout; prints what is wrong.
layout() {
    python3 - "$work/shot.ppm" "$1" "$2" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
cols, rows = int(sys.argv[2]), int(sys.argv[3])
fields, at = [], 0
while len(fields) < 4:  # P6, width, height, maxval
    while data[at:at + 1].isspace(): at += 1
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
at += 1
w, h = int(fields[1]), int(fields[2])
px = data[at:]
def rgb(x, y):
    i = 3 * (y * w + x)
    return px[i], px[i + 1], px[i + 2]
cyan = lambda c: c[0] < 60 and c[1] > 120 and c[2] > 120
magenta = lambda c: c[0] > 120 and c[1] < 60 and c[2] > 120
cell_w, cell_h = (w - 4) // cols, (h - 4) // rows
bad = []
# Inside the border: no pixel of xterm's own white background.
white = sum(1 for y in range(4, h - 4) for x in range(4, w - 4) if rgb(x, y) == (255, 255, 255))
if white:
    bad.append(f"{white} pixels of the terminal's background among the chart")
# The top row: "End of display..." in magenta in the first cell row.
top = sum(1 for y in range(2, 2 + cell_h) for x in range(w) if magenta(rgb(x, y)))
if top < 40:
    bad.append("no text in the top row")
# The chart's bottom line: the lowest long cyan line, above the last row and
# not far above it (the chart is not cut short), with an index label left of it.
lines = [y for y in range(h) if sum(1 for x in range(w) if cyan(rgb(x, y))) > w // 3]
if not lines:
    bad.append("no frame line")
else:
    bottom = lines[-1]
    if not (2 + (rows - 3) * cell_h <= bottom < 2 + (rows - 1) * cell_h):
        bad.append(f"bottom line at y {bottom}, rows of {cell_h} px")
    left = min(x for x in range(w) if cyan(rgb(x, bottom)))
    label = sum(1 for y in range(bottom - 2 * cell_h, bottom) for x in range(left - 4 * cell_w, left - 2)
                if 0 <= x and cyan(rgb(x, y)))
    if label < 10:
        bad.append("no index label beside the bottom line")
print("; ".join(bad))
PY
}

run_size() {
    local cols=$1 rows=$2
    size="${cols}x${rows}"
    local dir="$work/$size"
    mkdir -p "$dir"
    cp "$legend" "$dir/"
    (cd "$dir" && exec xterm -ti vt340 -geometry "$size" -xrm 'XTerm*allowSendEvents: true' \
        -e env TAVREK_HOST=terminal LANG=C.UTF-8 COLORTERM=truecolor "$program") >"$dir/xterm.log" 2>&1 &
    xterm_pid=$!
    wid=
    find_window() { wid=$(xdotool search --pid "$xterm_pid" 2>/dev/null | head -n1); [ -n "$wid" ]; }
    wait_until 60 find_window || { fail "no xterm window"; return; }
    # The banner on blue, then the keys of the batch replay, kept by the
    # dialogue as typed ahead.
    banner() { shoot && python3 -c '
import sys; d = open(sys.argv[1], "rb").read()
sys.exit(0 if d.count(bytes([0, 0, 170])) > 1000 else 1)' "$work/shot.ppm"; }
    wait_until 60 banner || { fail "no banner"; stop "$xterm_pid"; xterm_pid=; return; }
    for key in b Return Return Return space space; do
        xdotool key --window "$wid" "$key" 2>/dev/null || fail "key $key"
    done
    laid_out() { shoot && [ -z "$(layout "$cols" "$rows")" ]; }
    if ! wait_until 120 laid_out; then
        shoot && fail "$(layout "$cols" "$rows")"
        cp "$work/shot.ppm" "/tmp/xterm-sixel-$size.ppm" 2>/dev/null
    fi
    stop "$xterm_pid"
    xterm_pid=
}

run_size 80 25
run_size 100 34
run_size 120 40

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "the sixel chart keeps its top row and its foot in xterm at every size"
