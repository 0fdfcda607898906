#!/bin/bash
# Desktop window tests: a program on the emulated PC in the SDL window under
# Xvfb, typed at with xdotool, its pixels compared with the same screen
# rendered without a window.
#
#   window_test.sh CASE TOOLS_DIR [TAVREK]
#
# TOOLS_DIR holds sdl_driver, sdl_compare and x_close; the tavrek_* cases
# run the real program TAVREK and compare it with a headless run of the
# same keys. Exit 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or
# ImageMagick here).
set -u

case_name=$1
tools=$(cd "$2" && pwd)
tavrek=${3:+$(cd "$(dirname "$3")" && pwd)/$(basename "$3")}

# X and D-Bus libraries keep caches until exit; the sanitizer build would
# call them leaks.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

if [ "$case_name" = no_display ]; then
    # No X server at all: one line naming the cause and the other hosts, status 2.
    out=$(env -u WAYLAND_DISPLAY DISPLAY=:65432 TAVREK_HOST=sdl "$tavrek" 2>&1 </dev/null)
    status=$?
    [ "$status" = 2 ] || { echo "FAILED: status $status, want 2: $out" >&2; exit 1; }
    [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "FAILED: more than one line: $out" >&2; exit 1; }
    case "$out" in
    *":65432"*TAVREK_HOST=terminal*) echo "passed: no_display"; exit 0 ;;
    *) echo "FAILED: the line names no cause or other host: $out" >&2; exit 1 ;;
    esac
fi

# The length of a sound in SDL's disk audio file, in ms, from its first to
# its last sample above the noise; and the frequency of its strongest peak.
raw=(-t raw -r 48000 -e signed -b 16 -c 1)
sound_ms() {
    sox "${raw[@]}" "$1" "${raw[@]}" - silence 1 1 0.5% reverse silence 1 1 0.5% reverse |
        sox "${raw[@]}" - -n stat 2>&1 | awk '/^Length/ { print int($3 * 1000 + 0.5) }'
}
peak_hz() {
    sox "${raw[@]}" "$1" -n stat -freq 2>&1 |
        awk 'NF == 2 && $1 + 0 > 20 && $1 + 0 < 20000 { if ($2 > m) { m = $2; f = $1 } } END { print int(f) }'
}

if [ "$case_name" = player ]; then
    # The speaker player alone: a 220 ms change pair sounds 220 ms (plus
    # the 3 ms fade), at its pitch.
    command -v sox >/dev/null 2>&1 || { echo "SKIPPED: sox is not installed (./test installs it)" >&2; exit 77; }
    file=$(mktemp)
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file "$tools/square_wave_tone" 2386 220 2>/dev/null ||
        { echo "FAILED: square_wave_tone" >&2; rm -f "$file"; exit 1; }
    length=$(sound_ms "$file")
    peak=$(peak_hz "$file")
    rm -f "$file"
    [ "${length:-0}" -ge 220 ] && [ "${length:-0}" -le 226 ] ||
        { echo "FAILED: tone of ${length:-0} ms, want 220-226" >&2; exit 1; }
    [ "${peak:-0}" -ge 480 ] && [ "${peak:-0}" -le 520 ] ||
        { echo "FAILED: peak at ${peak:-none} Hz, want 500" >&2; exit 1; }
    echo "passed: player"
    exit 0
fi

# shellcheck source=window_lib.sh
source "$(dirname "$0")/window_lib.sh"
if [ "$case_name" = audio ] || [ "$case_name" = tavrek_run ]; then
    command -v sox >/dev/null 2>&1 || skip "sox is not installed (Debian package sox; ./test installs it)"
fi

snapshot() { "$tools/sdl_driver" --snapshot "$@" || fail "no snapshot $*"; }

log_is() { [ "$(tr '\n' ' ' <"$run/driver.log")" = "$1" ]; }

case "$case_name" in
picture)
    # Text at its place and colour, the blink attribute and the cursor
    # both seen in their two phases.
    snapshot text 1 1 "$work/on.png"
    snapshot text 0 0 "$work/off.png"
    start_program "$tools/sdl_driver"
    expect_window "$work/on.png"
    expect_window "$work/off.png"
    ;;
keys)
    start_program "$tools/sdl_driver"
    xdotool type --delay 20 'aZ1!' || fail "xdotool type"
    xdotool key --delay 20 ctrl+a alt+x Alt_R+x shift+Tab F1 shift+F10 ctrl+F7 Up Home KP_Enter \
        BackSpace Return || fail "xdotool key"
    want="1E61 2C5A 0231 0221 1E01 2D00 2D00 0F00 3B00 5D00 6400 4800 4700 1C0D 0E08 1C0D "
    wait_until 60 log_is "$want" || fail "key words: got '$(tr '\n' ' ' <"$run/driver.log")', want '$want'"
    # Host keys reach nothing: mute shows in the title, Alt+Enter types nothing.
    xdotool key ctrl+F8 || fail "xdotool key"
    title_is() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
    wait_until 60 title_is "TAVREK [MUTED]" || fail "title after Ctrl+F8: $(xdotool getwindowname "$wid")"
    xdotool key ctrl+F8 || fail "xdotool key"
    wait_until 60 title_is "TAVREK" || fail "title after a second Ctrl+F8: $(xdotool getwindowname "$wid")"
    xdotool key a || fail "xdotool key"
    wait_until 60 log_is "${want}1E61 " || fail "a host key reached the program: $(tr '\n' ' ' <"$run/driver.log")"
    # The interrupt keys, for keyboards with and without Pause; each asks
    # the question, which n answers. The next one waits for the answer: an
    # interrupt while the question is asked takes the default and ends.
    interrupts() { [ "$(grep -c 'sdl_driver: interrupt' "$run/stderr")" = "$1" ]; }
    n=0
    answered="${want}1E61 "
    for combo in ctrl+c ctrl+Scroll_Lock ctrl+Pause; do
        n=$((n + 1))
        xdotool key "$combo" || fail "xdotool key"
        wait_until 60 interrupts "$n" || fail "$combo raised no interrupt"
        xdotool key n || fail "xdotool key"
        answered+="316E "
        wait_until 60 log_is "$answered" ||
            fail "keys after $combo: $(tr '\n' ' ' <"$run/driver.log")"
    done
    ;;
no_audio)
    # Without a sound device the program goes on, and says so in one line.
    start_program env SDL_AUDIODRIVER=no-such-driver "$tools/sdl_driver"
    xdotool key t x || fail "xdotool key"
    wait_until 60 log_is "1474 2D78 " || fail "the program did not go on after the tone"
    grep -v '^sdl_driver: ready$' "$run/stderr" >"$work/other"
    [ "$(wc -l <"$work/other")" = 1 ] && grep -q '^tavrek: no audio device (.*); the speaker stays silent$' "$work/other" ||
        fail "stderr: $(cat "$work/other")"
    ;;
graphics)
    # Mode 4 in its palette; resizing, full screen and back keep 4:3.
    snapshot graphics 1 1 "$work/chart.png"
    start_program "$tools/sdl_driver"
    xdotool key g || fail "xdotool key"
    expect_window "$work/chart.png"
    xdotool windowsize "$wid" 1100 600 || fail "xdotool windowsize"
    expect_window "$work/chart.png" close
    xdotool key alt+Return || fail "xdotool key"
    # No window manager here to make the window cover the screen: do its part.
    xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 1024 || fail "xdotool windowsize"
    expect_window "$work/chart.png" close
    xdotool key alt+Return || fail "xdotool key"
    xdotool windowsize "$wid" 700 900 || fail "xdotool windowsize"
    expect_window "$work/chart.png" close
    [ "$(tr '\n' ' ' <"$run/driver.log")" = "2267 " ] ||
        fail "Alt+Enter reached the program: $(tr '\n' ' ' <"$run/driver.log")"
    ;;
fullscreen_twice | fullscreen_twice_wm)
    # Alt+Enter twice gives the window back at its size, with the picture
    # laid out for that size, not for the full screen: under openbox, and
    # with no window manager (the test then does its part by hand).
    snapshot graphics 1 1 "$work/chart.png"
    wm=
    if [ "$case_name" = fullscreen_twice_wm ]; then
        command -v openbox >/dev/null 2>&1 || skip "openbox is not installed (./test installs it)"
        openbox </dev/null >"$work/wm.log" 2>&1 &
        wm_pid=$!
        wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
        wait_until 60 wm_ready || fail "openbox did not start: $(cat "$work/wm.log")"
        wm=openbox
    fi
    start_program "$tools/sdl_driver"
    xdotool key g || fail "xdotool key"
    size_is() { [ "$(xdotool getwindowgeometry "$wid" | awk '/Geometry:/ { print $2 }')" = "$1" ]; }
    xdotool windowsize "$wid" 800 600 || fail "xdotool windowsize"
    wait_until 60 size_is 800x600 || fail "the window is not 800 x 600"
    expect_window "$work/chart.png" close
    xdotool key alt+Return || fail "xdotool key"
    [ -n "$wm" ] || xdotool windowmove "$wid" 0 0 windowsize "$wid" 1280 1024 || fail "xdotool windowsize"
    wait_until 60 size_is 1280x1024 || fail "not full screen: $(xdotool getwindowgeometry "$wid")"
    expect_window "$work/chart.png" close
    xdotool key alt+Return || fail "xdotool key"
    wait_until 60 size_is 800x600 || fail "not back at 800 x 600 (${wm:-no window manager}): $(xdotool getwindowgeometry "$wid")"
    expect_window "$work/chart.png" close
    ;;
screenshot)
    # Ctrl+F5: the raw picture equals the native screen, the shown one the
    # window; numbering goes on from the highest file there.
    snapshot graphics 1 1 "$work/chart.png"
    mkdir -p "$run/capture"
    : >"$run/capture/image0007.png"
    start_program "$tools/sdl_driver"
    xdotool key g || fail "xdotool key"
    expect_window "$work/chart.png"
    xdotool key ctrl+F5 || fail "xdotool key"
    # The line comes once both files are whole.
    wait_until 60 grep -q "capture/image0008-raw.png and capture/image0008.png" "$run/stderr" ||
        fail "no line naming the screenshot on stderr: $(ls "$run/capture")"
    "$tools/sdl_compare" native "$run/capture/image0008-raw.png" "$work/chart.png" ||
        fail "the raw screenshot differs from the screen"
    shot "$work/window.png"
    "$tools/sdl_compare" native "$run/capture/image0008.png" "$work/window.png" ||
        fail "the shown screenshot differs from the window"
    ;;
close)
    # The first close asks the program's question; a second one ends it with
    # status 1 and the run file holds every line written, flushed at exit.
    start_program "$tools/sdl_driver"
    xdotool type --delay 20 'ab' || fail "xdotool type"
    wait_until 60 log_is "1E61 3062 " || fail "keys not read"
    "$tools/x_close" "$wid" || fail "x_close"
    wait_until 60 grep -q 'sdl_driver: interrupt' "$run/stderr" || fail "the first close raised no interrupt"
    program_ended && fail "the program ended at the first close"
    "$tools/x_close" "$wid" || fail "x_close"
    wait_until 60 program_ended || fail "the second close did not end the program"
    [ "$status" = 1 ] || fail "status $status, want 1"
    printf 'started\nkey 1E61\nkey 3062\ninterrupt\n' | cmp -s - "$run/driver.out" ||
        fail "run file: $(cat "$run/driver.out")"
    # The last text screen on stdout, trailing blanks cut.
    [ "$(head -n1 "$run/stdout")" = " TAVREK window test" ] || fail "stdout: $(head -n1 "$run/stdout")"
    grep -q '^    Type: ab$' "$run/stdout" || fail "no typed line on stdout"
    [ "$(tail -n1 "$run/stdout")" = "    Leave? Y/N" ] || fail "last stdout line: $(tail -n1 "$run/stdout")"
    ;;
audio)
    # 500 Hz for 4 ticks: the tone has its pitch and lasts 3 to 4 ticks.
    start_program "$tools/sdl_driver"
    # The x is read once the tone is over; the disk driver writes the sound
    # in real time: a second more of it holds the tone's end.
    xdotool key t x || fail "xdotool key"
    wait_until 60 log_is "1474 2D78 " || fail "keys not read: $(tr '\n' ' ' <"$run/driver.log")"
    size=$(stat -c %s "$work/audio.raw")
    grown() { [ "$(stat -c %s "$work/audio.raw")" -ge $((size + 96000)) ]; }
    wait_until 60 grown || fail "the audio file does not grow"
    xdotool key Escape || fail "xdotool key"
    wait_until 60 program_ended || fail "Esc did not end the program"
    peak=$(peak_hz "$work/audio.raw")
    [ "${peak:-0}" -ge 480 ] && [ "${peak:-0}" -le 520 ] || fail "tone peak at ${peak:-none} Hz, want 500"
    # The gate is on for 3 to 4 ticks of 54.9 ms, and later by as long as
    # the program waited to run after the fourth: on a loaded machine that
    # can be tens of ms. Six ticks would mean a wait of two ticks per tick.
    gate_us=$(sed -n 's/^tone \([0-9]*\) us$/\1/p' "$run/driver.out")
    [ -n "$gate_us" ] || fail "no tone length in the run file: $(cat "$run/driver.out")"
    gate=$((gate_us / 1000))
    [ "$gate" -ge 164 ] && [ "$gate" -lt 329 ] || fail "the gate was on for $gate ms: not 3 to 4 ticks (165-220 ms, a little more when the machine is slow)"
    # The sound lasts as long as the gate, to the frame, plus the fade.
    length=$(sound_ms "$work/audio.raw")
    [ "${length:-0}" -ge $((gate - 1)) ] && [ "${length:-0}" -le $((gate + 8)) ] ||
        fail "tone of ${length:-0} ms, want the gate's $gate ms plus a 3 ms fade"
    ;;
tavrek_run | tavrek_close)
    # The real program: a keyboard run typed into the window. Before every
    # step the window must show what the headless host shows at that point.
    # tavrek_close stops at the second quit point, with the run files'
    # headers written, and goes on from there to the chart by hand.
    steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 7" "line 6"
        "line 1" "line 1" "line 0")
    if [ "$case_name" = tavrek_run ]; then
        steps+=("key Space" "line 200" "line 0.2")
        for ((p = 2; p <= 12; p++)); do steps+=("line 0"); done
        steps+=("key Space" "key Space" "line 100" "key Space")
    fi
    headless=$work/headless
    if [ "$case_name" = tavrek_close ]; then
        # At the second quit point an interrupt, answered with Space, then
        # Space for the quit point, and an interrupt on the chart.
        run_headless_steps "$headless" steps "$(printf '%s\n' "snapshot s${#steps[@]}" interrupt \
            "snapshot sigint" "key Space" "key Space" "snapshot chart" interrupt "snapshot leave")"$'\n'
    else
        run_headless_steps "$headless" steps
    fi
    start_program env TAVREK_HOST=sdl "$tavrek"
    # On the finished chart: Ctrl+F5's raw picture is the headless snapshot.
    at_step() {
        xdotool key ctrl+F5 || fail "xdotool key"
        wait_until 60 grep -q "capture/image0001-raw.png and" "$run/stderr" || fail "no screenshot of the chart"
        "$tools/sdl_compare" native "$run/capture/image0001-raw.png" "$headless/snap/s$1.png" ||
            fail "the chart's raw screenshot differs from the headless snapshot"
    }
    chart_end=
    [ "$case_name" = tavrek_run ] && chart_end=26
    type_steps "$headless" steps "$chart_end"
    if [ "$case_name" = tavrek_run ]; then
        [ "$headless_status" = 0 ] || fail "the headless run ended with $headless_status: $(cat "$headless/stderr")"
        # The program has ended: the window keeps its last screen, the
        # reminders, until a key.
        wait_until 60 test -s "$run/stdout" || fail "nothing on stdout after the last key"
        expect_window "$headless/snap/exit.png" exact
        program_ended && fail "the window closed with the program"
        title_is() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
        wait_until 60 title_is "TAVREK (ended: a key closes the window)" ||
            fail "title after the end: $(xdotool getwindowname "$wid")"
        xdotool key space || fail "xdotool key"
        wait_until 60 program_ended || fail "a key did not close the window"
        [ "$status" = 0 ] || fail "status $status, want 0"
        # The summary stays readable on the launching terminal: the screen
        # of the last key, then the reminders of the last screen.
        last=$((${#steps[@]} - 1))
        { sed 's/ *$//' "$headless/snap/s$last.txt"; echo; sed 's/ *$//' "$headless/snap/exit.txt"; } |
            grep -v '^$' >"$work/want"
        sed 's/ *$//' "$run/stdout" | grep -v '^$' >"$work/got"
        diff -q "$work/want" "$work/got" >/dev/null ||
            fail "stdout is not the summary and the last screen: $(diff "$work/want" "$work/got" | head)"
        # The low-index tune of period 1: its longest note is 784 Hz.
        peak=$(peak_hz "$work/audio.raw")
        [ "${peak:-0}" -ge 770 ] && [ "${peak:-0}" -le 800 ] || fail "tune peak at ${peak:-none} Hz, want 784"
        length=$(sound_ms "$work/audio.raw")
        # 35 ticks of notes and six pauses of one or two ticks.
        [ "${length:-0}" -ge 1950 ] && [ "${length:-0}" -le 2700 ] || fail "tune of ${length:-0} ms, want 1950-2700"
    else
        expect_window "$headless/snap/s${#steps[@]}.png" exact
        # SIGINT, as from the launching terminal, asks the question too.
        kill -INT "$program_pid"
        expect_window "$headless/snap/sigint.png" exact
        xdotool key space && xdotool key space || fail "xdotool key"
        # On the chart, closing the window asks it; a second close ends.
        expect_window "$headless/snap/chart.png" exact
        "$tools/x_close" "$wid" || fail "x_close"
        expect_window "$headless/snap/leave.png" exact
        program_ended && fail "the program ended at the first close"
        "$tools/x_close" "$wid" || fail "x_close"
        wait_until 60 program_ended || fail "the second close did not end the program"
        [ "$status" = 1 ] || fail "status $status, want 1"
        for f in "$run"/*.out "$run"/*.sim "$run"/*.win; do
            [ -s "$f" ] && [ "$(tail -c1 "$f" | od -An -c | tr -d ' ')" = '\n' ] ||
                fail "run file $(basename "$f") is empty or ends inside a line"
        done
    fi
    ;;
tavrek_tune_close)
    # Closing the window while a tune plays asks the leave question, as at a
    # key wait: the run goes on after another key, the tune to its end.
    steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 7" "line 6"
        "line 1" "line 1" "line 0" "key Space" "line 200" "line 0.2")
    headless=$work/headless
    run_headless_steps "$headless" steps "snapshot period2"$'\n'
    start_program env TAVREK_HOST=sdl "$tavrek"
    last=$((${#steps[@]} - 1))
    unset 'steps[last]'
    type_steps "$headless" steps
    expect_window "$headless/snap/s$last.png" exact
    before=$(stat -c %s "$work/audio.raw")
    send_step "line 0.2" || fail "xdotool"
    # The low-index tune of period 1 sounds for about two seconds: close once
    # it has sounded for a third of a second (past the grace after the key).
    sounding() { tail -c +"$((before + 1))" "$work/audio.raw" | tr -d '\000' | head -c 1 | grep -q .; }
    wait_until 60 sounding || fail "no tune after the true index"
    started=$(stat -c %s "$work/audio.raw")
    grown() { [ "$(stat -c %s "$work/audio.raw")" -ge $((started + 32000)) ]; }
    wait_until 60 grown || fail "the sound output stopped"
    "$tools/x_close" "$wid" || fail "x_close"
    program_ended && fail "the program ended at a close during the tune"
    xdotool key 1 || fail "xdotool key"
    # A 1 typed into the next field instead would show: the question took it.
    expect_window "$headless/snap/period2.png" exact
    "$tools/x_close" "$wid" && "$tools/x_close" "$wid" || fail "x_close"
    wait_until 60 program_ended || fail "two closes did not end the program"
    [ "$status" = 1 ] || fail "status $status, want 1"
    ;;
tavrek_titles)
    # Four bad months typed ahead, their tunes one after another, without a
    # sound device: each month's verdict is in the title in turn.
    steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 7" "line 6"
        "line 1" "line 1" "line 0" "key Space")
    headless=$work/headless
    run_headless_steps "$headless" steps
    start_program env SDL_AUDIODRIVER=no-such-driver TAVREK_HOST=sdl "$tavrek"
    type_steps "$headless" steps
    # The headless run ended there, at period 1's prompt, with its keys spent.
    expect_window "$headless/snap/exit.png" exact
    # As fast as X takes them (xdotool's type sends a line feed for \n, not Return).
    xdotool key --delay 0 2 0 0 Return 3 Return 2 0 0 Return 3 Return 2 0 0 Return 3 Return \
        2 0 0 Return 3 Return || fail "xdotool key"
    title_is() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
    for month in 1 2 3 4; do
        wait_until 60 title_is "TAVREK - bad month ($month)" ||
            fail "title at month $month: $(xdotool getwindowname "$wid")"
    done
    grep -q 'no audio device' "$run/stderr" || fail "a sound device was open"
    # SIGTERM ends the run at once: the window keeps no screen for it.
    kill -TERM "$program_pid"
    wait_until 60 program_ended || fail "SIGTERM did not end the program"
    [ "$status" = 1 ] || fail "status $status after SIGTERM, want 1"
    ;;
tavrek_paste)
    # The answers to the chart's end pasted at the first screen, 236 keys,
    # give the run of the same keys typed one at each prompt: the months'
    # tunes hold the program while the keys come, far more than the PC's
    # ring holds.
    steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 7" "line 6"
        "line 1" "line 1" "line 0" "key Space")
    for ((p = 1; p <= 12; p++)); do steps+=("line 200.0000" "line 0.200000"); done
    pasted=${#steps[@]}
    steps+=("key Space" "key Space" "line 100" "key Space")
    headless=$work/headless
    run_headless_steps "$headless" steps
    [ "$headless_status" = 0 ] || fail "the headless run ended with $headless_status: $(cat "$headless/stderr")"
    # As key names, sent as fast as X takes them.
    keys=()
    for ((i = 0; i < pasted; i++)); do
        case "${steps[i]}" in
        "key Space") keys+=(space) ;;
        "key "*) keys+=("${steps[i]#key }") ;;
        line*)
            answer=${steps[i]#line}
            answer=${answer# }
            for ((k = 0; k < ${#answer}; k++)); do
                c=${answer:k:1}
                [ "$c" = . ] && c=period
                keys+=("$c")
            done
            keys+=(Return)
            ;;
        esac
    done
    [ "${#keys[@]}" -ge 200 ] || fail "the paste has ${#keys[@]} keys"
    start_program env TAVREK_HOST=sdl "$tavrek"
    expect_window "$headless/snap/s0.png"
    xdotool key --delay 0 "${keys[@]}" || fail "xdotool key"
    for ((i = pasted; i < ${#steps[@]}; i++)); do
        expect_window "$headless/snap/s$i.png"
        send_step "${steps[i]}" || fail "xdotool: ${steps[i]}"
    done
    wait_until 60 test -s "$run/stdout" || fail "the run did not end"
    xdotool key space || fail "xdotool key"
    wait_until 60 program_ended || fail "a key did not close the window"
    [ "$status" = 0 ] || fail "status $status, want 0"
    for f in tavrek.sim tavrek.out tavrek.win; do
        grep -v -e 'Date/Time Stamp' -e 'Elapsed Simulation Time' "$headless/$f" >"$work/want"
        grep -v -e 'Date/Time Stamp' -e 'Elapsed Simulation Time' "$run/$f" >"$work/got"
        cmp -s "$work/want" "$work/got" || fail "$f differs: $(diff "$work/want" "$work/got" | head)"
    done
    ;;
tavrek_print)
    # A print is told in the title for a few seconds, as is O, which prints
    # nothing: stderr is out of sight when started from an icon.
    steps=("key k" "line" "line" "line" "key Space" "line Q" "line P" "line 7" "line 6"
        "line 1" "line 1" "line 0" "key Space")
    for ((p = 1; p <= 12; p++)); do steps+=("line 0"); done
    steps+=("key e")
    headless=$work/headless
    run_headless_steps "$headless" steps
    start_program env TAVREK_HOST=sdl "$tavrek"
    type_steps "$headless" steps
    title_is() { [ "$(xdotool getwindowname "$wid")" = "$1" ]; }
    wait_until 60 title_is "TAVREK - page saved to lpt1-001.png" ||
        fail "title after the print: $(xdotool getwindowname "$wid")"
    [ -s "$run/lpt1-001.png" ] || fail "no page picture"
    xdotool key ctrl+F8 || fail "xdotool key"
    wait_until 60 title_is "TAVREK [MUTED] - page saved to lpt1-001.png" ||
        fail "title after Ctrl+F8: $(xdotool getwindowname "$wid")"
    wait_until 60 title_is "TAVREK [MUTED]" || fail "the note stays: $(xdotool getwindowname "$wid")"
    ;;
*)
    fail "unknown case"
    ;;
esac
echo "passed: $case_name"
