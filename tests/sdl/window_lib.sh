# Helpers of the desktop window tests and benchmark, sourced after `tools`
# (sdl_driver, sdl_compare, x_close) and `tavrek` are set: an Xvfb of our
# own, the program started in it, window pictures compared with native ones.
# shellcheck shell=bash

skip() {
    echo "SKIPPED: $*" >&2
    exit 77
}
fail() {
    echo "FAILED ($case_name): $*" >&2
    [ -s "$run/stderr" ] && sed 's/^/  program stderr: /' "$run/stderr" >&2
    exit 1
}

# shellcheck source=../support/wait_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_lib.sh"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null 2>&1 ||
        skip "$tool is not installed; the desktop window tests need the Debian packages xvfb, xdotool and imagemagick (./test installs them)"
done

# No X call may hang a test: a lost focus or a stuck server fails it instead.
xdotool() { timeout 60 xdotool "$@"; }
import() { timeout 60 import "$@"; }

work=$(mktemp -d)
run=$work/run
mkdir -p "$run"
xvfb_pid=
program_pid=
# Ends a process: SIGTERM, up to 5 s, then SIGKILL. Reaped only once it has
# ended: a plain `wait` could block on a child that shrugs off SIGTERM until
# ctest's timeout. Its output goes to files, so a straggler holds no pipe.
stop_process() {
    local pid=$1
    if kill "$pid" 2>/dev/null && ! wait_until 5 ended "$pid"; then
        echo "note: $2 (pid $pid) ignored SIGTERM for 5 s; killed" >&2
        kill -9 "$pid" 2>/dev/null
        wait_until 2 ended "$pid" || { echo "note: $2 (pid $pid) outlived SIGKILL; left behind" >&2; return; }
    fi
    wait "$pid" 2>/dev/null
}
wm_pid=
cleanup() {
    [ -n "$program_pid" ] && stop_process "$program_pid" "the program"
    [ -n "$wm_pid" ] && stop_process "$wm_pid" "the window manager"
    [ -n "$xvfb_pid" ] && stop_process "$xvfb_pid" Xvfb
    rm -rf "$work"
}
trap cleanup EXIT

# X and D-Bus libraries keep caches until exit; the sanitizer build would
# call them leaks.
case "${ASAN_OPTIONS:-}" in
*detect_leaks=0*) ;;
*) export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" ;;
esac

# Xvfb picks a free display itself (-displayfd), so tests may run side by
# side. -r: held keys do not repeat.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -r -nolisten tcp -noreset 3>"$work/display" \
    </dev/null >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_until 60 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

start_program() {
    env -C "$run" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$@" \
        </dev/null >"$run/stdout" 2>"$run/stderr" &
    program_pid=$!
    wid=
    find_window() { wid=$(xdotool search --name '^TAVREK' 2>/dev/null | head -n1); [ -n "$wid" ]; }
    wait_until 60 find_window || fail "no window appeared"
    xdotool windowfocus --sync "$wid" || fail "could not focus the window"
    if [ "$1" = "$tools/sdl_driver" ]; then
        wait_until 60 grep -q 'ready' "$run/stderr" || fail "the program did not get ready"
    fi
}

shot() { import -window "$wid" "png:$1" 2>/dev/null; }

# Polls the window until it shows the native picture $1 (mode exact|close).
window_shows() {
    local ref=$1 mode=${2:-exact}
    shot "$work/window.png" && "$tools/sdl_compare" window "$work/window.png" "$ref" "$mode" \
        2>"$work/compare.log"
}
expect_window() {
    wait_until "${3:-60}" window_shows "$1" "${2:-exact}" ||
        fail "the window does not show $(basename "$1"): $(tail -n 6 "$work/compare.log")"
}

# Records the exit status in $status once the program has ended.
status=
program_ended() {
    [ -n "$status" ] && return 0
    kill -0 "$program_pid" 2>/dev/null && return 1
    wait "$program_pid"
    status=$?
    program_pid=
    return 0
}

# Keyboard steps, as the headless host's key script writes them ("key NAME",
# "line TEXT", "line"), typed into the window with xdotool.
send_step() {
    case "$1" in
    "key Space") xdotool key space ;;
    "key "*) xdotool key "${1#key }" ;;
    line) xdotool key Return ;;
    "line "*) xdotool type --delay 30 "${1#line }" && xdotool key Return ;;
    esac
}

# Runs TAVREK headless in $1 on the steps in the array named $2, with a
# snapshot s<N> before step N, then the script lines in $3. Leaves the
# status in headless_status.
run_headless_steps() {
    local dir=$1
    local -n list=$2
    mkdir -p "$dir"
    local i
    for i in "${!list[@]}"; do
        echo "snapshot s$i"
        echo "${list[$i]}"
    done >"$dir/script.txt"
    printf '%s' "${3:-}" >>"$dir/script.txt"
    env -C "$dir" TAVREK_HOST=headless TAVREK_SCRIPT=script.txt TAVREK_SNAPSHOTS=snap \
        "$tavrek" >"$dir/stdout" 2>"$dir/stderr" </dev/null
    headless_status=$?
}

# Types the steps into the window, each once the window shows what the
# headless run showed before it; calls at_step N there when $3 is N.
type_steps() {
    local dir=$1
    local -n list=$2
    local i
    for i in "${!list[@]}"; do
        expect_window "$dir/snap/s$i.png"
        [ "$i" = "${3:-}" ] && at_step "$i"
        send_step "${list[$i]}" || fail "xdotool: ${list[$i]}"
    done
}
