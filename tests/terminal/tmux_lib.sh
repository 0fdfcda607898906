# Shared by the tmux tests: a private tmux server, a pane running the
# program under test, and ways to read its screen. Source it after setting
# `program` (an absolute path); the caller checks `failures` at the end.
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
# shellcheck source=../support/wait_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_lib.sh"

export LANG=C.UTF-8 LC_ALL=C.UTF-8
runs=0
sock="tavrek-term-test-$$-$runs"
work=$(mktemp -d)
T() { tmux -L "$sock" -f /dev/null "$@"; }
cleanup() { T kill-server 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    echo "--- screen:"
    T capture-pane -p -t t 2>/dev/null
    failures=$((failures + 1))
}
check() { "$@" || fail "$*"; }

# Starts the program in a fresh pane of W x H with the given environment.
start() {
    local w=$1 h=$2
    shift 2
    # A fresh server each time: a new session could reach the dying one.
    T kill-server 2>/dev/null
    runs=$((runs + 1))
    sock="tavrek-term-test-$$-$runs"
    T new-session -d -s t -x "$w" -y "$h" \
        "cd '$work' && env $* TAVREK_PRINTER='$work/out.prn' '$program'; echo EXIT=\$?; sleep 600"
    T set-option -g remain-on-exit on >/dev/null
}

screen() { T capture-pane -p -t t; }
screen_e() { T capture-pane -p -e -t t; }
row() { screen | sed -n "$(($1 + 1))p"; }
row_e() { screen_e | sed -n "$(($1 + 1))p"; }
pane() { T display -p -t t "$1"; }

# Waits (up to 60 s) until the screen holds the text.
on_screen() { screen | grep -qF -- "$1"; }
wait_for() {
    wait_until 60 on_screen "$1" && return 0
    fail "waited for '$1'"
    return 1
}

has() { grep -qF -- "$2" <<<"$1"; }
program_pid() { pgrep -P "$(pane '#{pane_pid}')" | head -1; }
