#!/usr/bin/env bash
# On a terminal the study draws its progress bar on stderr, and ends with
# the line cleared; into a file or a pipe it writes nothing of it.
#   progress_test.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrek-study-progress-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'width = [2, 4, 6, 8]\nhistory = "full"\n[seeds]\ncount = 10\nbase = 1\n' >p.toml
script -qec "$(printf '%q ' "$program" p.toml --cycles 3000 --jobs 2 --out tty.csv)" /dev/null >tty.txt
grep -q 'scenarios  [0-9]* cycles/s  [0-9:-]* left' tty.txt || { cat -v tty.txt >&2; exit 1; }
grep -q '40/40 scenarios' tty.txt
"$program" p.toml --cycles 3000 --jobs 2 --out file.csv 2>file-err.txt >/dev/null
[ ! -s file-err.txt ] || { cat file-err.txt >&2; exit 1; }
cmp tty.csv file.csv
echo "progress: on a terminal only"
