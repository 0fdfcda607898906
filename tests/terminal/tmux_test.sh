#!/usr/bin/env bash
# Drives the real terminal front end inside tmux: texts and colours at each
# step, key words, the graphics screen in symbols, the size message, and the
# terminal given back after an exit, Ctrl-C, SIGTERM and a crash.
# Usage: tmux_test.sh <terminal_demo binary>. Exit 77 (skip) without tmux.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source "$(dirname "$0")/tmux_lib.sh"

only_chars() {  # the characters on the screen beyond ASCII and these
    python3 -c 'import sys; extra = set(sys.stdin.read()) - set(map(chr, range(128))) - set(sys.argv[1]); print("".join(sorted(extra)))' "$1" <<<"$(screen)"
}

expect_restored() {
    local what=$1
    check test "$(pane '#{alternate_on}')" = 0
    check test "$(pane '#{cursor_flag}')" = 1
    check test "$(pane '#{keypad_cursor_flag}')" = 0
    # The last text screen stays readable, as plain text.
    has "$(screen)" "TAVREK terminal front end" || fail "$what: last text screen not printed"
    has "$(screen_e)" "38;2;" && fail "$what: colours left on the printed screen"
    return 0
}

# The demo's text screen, whole: a refresh may show it half drawn, so the
# wait is for its last line.
wait_for_text_screen() { wait_for "Press the   K   or   B   key now -->"; }

# --- 24-bit colours: texts, colours, cursor, keys, graphics, normal exit.
start 80 25 COLORTERM=truecolor
wait_for_text_screen
has "$(row 2)" "╔══════" || fail "frame corner"
has "$(row_e 2)" "38;2;255;255;85" || fail "frame in yellow"
has "$(row_e 2)" "48;2;0;0;170" || fail "frame on blue"
has "$(row 6)" "Shades ░▒▓█ arrows ↑↓→←" || fail "CP437 shades and arrows"
has "$(row_e 12)" $'38;2;170;0;0m\e[48;2;170;170;170mRed on grey' || fail "red on grey"
has "$(row_e 13)" $'\e[5m' || fail "blink"
check test "$(pane '#{cursor_x},#{cursor_y}')" = "37,22"
check test "$(pane '#{cursor_flag}')" = 1

keys=(
    Up 4800 Down 5000 Left 4B00 Right 4D00 Home 4700 End 4F00 PPage 4900 NPage 5100
    IC 5200 DC 5300 F1 3B00 F5 3F00 F10 4400 F11 8500 F12 8600 S-F5 5800 C-F1 5E00
    M-F1 6800 C-Up 8D00 S-Up 4800 C-Left 7300 M-Left 9B00 Escape 011B BSpace 0E08
    Enter 1C0D Tab 0F09 BTab 0F00 a 1E61 A 1E41 M-a 1E00 C-a 1E01 5 0635 '?' 353F
    KP7 0837  # the keypad types digits: numbers are what the dialogue asks for
)
for ((i = 0; i < ${#keys[@]}; i += 2)); do
    T send-keys -t t "${keys[i]}"
    wait_for "Last key: ${keys[i + 1]}" || echo "  (key ${keys[i]})"
done

T send-keys -t t g
wait_for "PERIOD 1: Defect Expectancy ="
has "$(row_e 0)" "38;2;170;170;170" || fail "prompt in white"
has "$(row_e 1)" "38;2;170;0;170" || fail "Quit = q in magenta"
screen | grep -q "🬭" || fail "picture drawn in sextants"
T send-keys -t t 1 2
wait_for "Expectancy = 12"
T send-keys -t t t
wait_for "Last key: 1474"
T send-keys -t t p x
wait_for "EXIT=0"
expect_restored "exit"
check test "$(cat "$work/out.prn" 2>/dev/null)" = "AB"

# --- 256 and 16 colours.
start 80 25 TERM=tmux-256color COLORTERM=
wait_for_text_screen
has "$(row_e 2)" "38;5;227" || fail "256 colours: yellow"
has "$(row_e 2)" "48;5;19" || fail "256 colours: blue"
T send-keys -t t x
wait_for "EXIT=0"

start 80 25 TERM=screen COLORTERM=
wait_for_text_screen
has "$(row_e 2)" $'\e[93m\e[44m' || fail "16 colours: yellow on blue"
has "$(row_e 14)" $'\e[34m##\e[32m##' || fail "16 colours: CGA blue and green"
# A tone rings the bell once when no sound device is open. The bells are
# counted in what the program writes: tmux may take several bells that
# come in one read as one alert.
T pipe-pane -t t -o "cat >>'$work/pane.out'"
bells() { tr -cd '\a' <"$work/pane.out" | wc -c; }
has_bells() { [ "$(bells)" -ge "$1" ]; }
title_is() { [ "$(pane '#{pane_title}')" = "$1" ]; }
T send-keys -t t b
wait_until 60 has_bells 1
check test "$(bells)" = 1
# A good month's tune rings once, a bad month's three times, each told in
# the title for a few seconds (the wait for it begins before the tune does).
T send-keys -t t +
wait_until 60 title_is "TAVREK - good month (1)" || fail "title: $(pane '#{pane_title}'), want the good month"
wait_until 60 has_bells 2
T send-keys -t t -
wait_until 60 title_is "TAVREK - bad month (2)" || fail "title: $(pane '#{pane_title}'), want the bad month"
wait_until 60 has_bells 4
T send-keys -t t t  # the tune and its last bell are over when the key is read
wait_for "Last key: 1474"
wait_until 60 has_bells 5  # the pane's output may reach the file a little later
check test "$(bells)" = 5
wait_until 60 title_is "TAVREK" || fail "title: $(pane '#{pane_title}'), want it given back"
T send-keys -t t x
wait_for "EXIT=0"
# tmux keeps no stack of titles: ours is at least cleared.
has "$(pane '#{pane_title}')" "TAVREK" && fail "title left after the exit"

# --- Characters the terminal can show.
# Without a UTF-8 locale: ASCII frames and shades, ASCII symbols, nothing else.
start 80 25 LANG=C LC_ALL=C COLORTERM=truecolor
wait_for_text_screen
has "$(row 2)" "+======" || fail "LANG=C: ASCII frame corner"
has "$(row 6)" "Shades .:## arrows ^v><" || fail "LANG=C: ASCII shades and arrows"
T send-keys -t t g
wait_for "Quit = q"
[ -z "$(only_chars "")" ] || fail "LANG=C: characters beyond ASCII"
T send-keys -t t x
wait_for "EXIT=0"
[ -z "$(only_chars "")" ] || fail "LANG=C: characters beyond ASCII after the exit"

# A vt100: no colour, no Unicode; black on grey in reverse video.
start 80 25 TERM=vt100 COLORTERM=
wait_for_text_screen
has "$(row 2)" "+======" || fail "vt100: ASCII frame"
has "$(screen_e)" "38;" && fail "vt100: colours"
# tmux states colours it was never sent when the cells before changed
# unseen (a drop shadow of blanks): only the attributes count here.
has "$(row_e 12 | sed 's/\x1b\[[34]9m//g; s/\x1b\[0;/\x1b[/g')" $'\e[7mRed on grey' ||
    fail "vt100: reverse video"
T send-keys -t t x
wait_for "EXIT=0"

# Each symbol set draws the picture with its own characters only.
halves="▌▐▀▄█"
quadrants="$halves▖▗▘▝▙▚▛▜▞▟"
sextants="$quadrants$(python3 -c 'print("".join(map(chr, range(0x1FB00, 0x1FB3C))))')"
for set in sextant quadrant half ascii; do
    start 80 25 TAVREK_TERMINAL_SYMBOLS=$set
    wait_for_text_screen
    T send-keys -t t g
    wait_for "Quit = q"
    case $set in
        sextant) allowed=$sextants ;;
        quadrant) allowed=$quadrants ;;
        half) allowed=$halves ;;
        ascii) allowed="" ;;
    esac
    extra=$(only_chars "$allowed")
    [ -z "$extra" ] || fail "symbols $set: drew '$extra'"
    [ "$set" = ascii ] || [ -n "$(only_chars "")" ] || fail "symbols $set: none drawn"
    [ "$set" != sextant ] || screen | grep -q "🬭" || fail "sextants: none drawn"
    T send-keys -t t x
    wait_for "EXIT=0"
done

# Unknown settings are named in one line at the exit.
start 80 25 TAVREK_TERMINAL_SYMBOLS=braile TAVREK_TERMINAL_GRAPHICS=sixels
wait_for_text_screen
T send-keys -t t x
wait_for "EXIT=0"
has "$(screen)" "TAVREK_TERMINAL_SYMBOLS=braile: not sextant, quadrant, half or ascii" ||
    fail "unknown symbol set not named"
has "$(screen)" "TAVREK_TERMINAL_GRAPHICS=sixels: not symbols, sixel or kitty" ||
    fail "unknown graphics not named"

# No terminal type: say which front ends would work.
start 80 25 TERM=dumb
wait_for "EXIT=2"
has "$(screen)" "TAVREK_HOST=headless" || fail "TERM=dumb: no other front end named"

# --- Ctrl-C: the PC's interrupt signal, whose default ends with status 1.
start 80 25
wait_for_text_screen
T send-keys -t t C-c
wait_for "EXIT=1"
expect_restored "Ctrl-C"

# --- SIGTERM.
start 80 25
wait_for_text_screen
kill -TERM "$(program_pid)"
wait_for "EXIT=1"
expect_restored "SIGTERM"

# --- SIGHUP (the line is still there, so the restoring can be seen).
start 80 25
wait_for_text_screen
kill -HUP "$(program_pid)"
wait_for "EXIT=1"
expect_restored "SIGHUP"

# --- The terminal goes away: the program must end, not linger or spin.
# Without the leak check of a sanitizer build: it stops the ending program
# with ptrace, and with the line hung up under it, on a loaded machine, it
# at times waits for ever for a stop that never comes (a SIGCONT of the
# hang-up, sent late, cancelling it, most likely).
start 80 25 "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
wait_for_text_screen
pid=$(program_pid)
T kill-server
if ! wait_until 60 ended "$pid"; then
    fail "still running after its terminal went away"
    kill -KILL "$pid"
fi

# --- A crash.
start 80 25
wait_for_text_screen
T send-keys -t t k
wait_for "EXIT=139"
expect_restored "SIGSEGV"

# --- Too small: say so, swallow keys, go on after the resize.
start 60 20
wait_for "60 x 20 is too small"
has "$(screen)" "TAVREK needs 80 x 25" || fail "size message"
T send-keys -t t x
T resize-window -t t -x 80 -y 25
wait_for_text_screen
has "$(screen)" "EXIT=" && fail "a key typed while too small reached the program"
T send-keys -t t x
wait_for "EXIT=0"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all tmux checks passed"
