# Waiting helpers of the shell tests (window and terminal), sourced.
# shellcheck shell=bash

# Polls a command until it succeeds, for up to $1 seconds of wall clock.
# Limits are generous: a loaded machine or a sanitizer build may be slow,
# and the wait ends as soon as the condition holds.
wait_until() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    while :; do
        "$@" && return 0
        [ "$SECONDS" -ge "$end" ] && return 1
        sleep 0.05
    done
}

# Gone, or a zombie that its parent (perhaps a new one) has not reaped yet.
ended() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
    [ -z "$state" ] || [ "$state" = Z ]
}
