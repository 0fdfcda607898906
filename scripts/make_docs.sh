#!/usr/bin/env bash
# Remakes the pictures in docs/ from headless runs of the current program:
# the screens of README's first run (docs/first-run.keys, then the batch
# replay docs/replay.keys), the chart legend (docs/legend.sim with
# docs/legend.keys, annotated by docs/legend.py) and the coverage plot of a
# whole run (docs/coverage.keys). Run it after a change that moves a pixel of
# these screens, and look at the pictures before committing.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
docs="$repo/docs"
source "$repo/scripts/deps.sh"
tavrek_ensure_packages "${TAVREK_DOCS_PACKAGES[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Plays key script $2 with the headless host in folder $1 (made if
# missing), snapshots into $1/$3; ./run builds the program first.
play() {
  mkdir -p "$1"
  (cd "$1" && TAVREK_HOST=headless TAVREK_SCRIPT="$2" TAVREK_SNAPSHOTS="$3" TAVREK_PRINTER=lpt1.prn \
    "$repo/run" >/dev/null 2>"$1/stderr.txt") ||
    { cat "$1/stderr.txt" >&2; echo "make_docs: $(basename "$2") failed" >&2; exit 1; }
}

# Text screens stay at their 640 x 400; the 320 x 200 chart is doubled. Both
# keep the palette of the snapshot, so the files stay small.
keep() {  # snapshot, picture in docs/
  case $(identify -format %w "$1") in
  320) convert "$1" -scale 200% -strip "PNG8:$docs/$2.png" ;;
  *) convert "$1" -strip "PNG8:$docs/$2.png" ;;
  esac
}

# The keyboard run, then its replay in the same folder.
run="$work/first"
play "$run" "$docs/first-run.keys" snap
play "$run" "$docs/replay.keys" snap-replay
for name in 01-start 02-files 03-questions 04-history 05-chart-prompt 06-chart-end 07-counts 08-summary; do
  keep "$run/snap/$name.png" "$name"
done
keep "$run/snap/exit.png" 09-reminders
keep "$run/snap-replay/10-picker.png" 10-picker
keep "$run/snap-replay/11-overwrite.png" 11-overwrite

# The legend: a real chart with labels and arrows of ours.
mkdir -p "$work/legend"
cp "$docs/legend.sim" "$work/legend/"
play "$work/legend" "$docs/legend.keys" snap
convert "$work/legend/snap/chart.png" -scale 300% -strip "$work/chart3.png"
python3 "$docs/legend.py" "$work/chart3.png" "$work/legend/legend.out" "$docs/chart-legend.svg"
rsvg-convert "$docs/chart-legend.svg" -o "$work/legend.png"
convert "$work/legend.png" +dither -colors 48 -strip "PNG8:$docs/chart-legend.png"
# The coverage plot that a whole run leaves beside its output file.
play "$work/coverage" "$docs/coverage.keys" snap
rsvg-convert "$work/coverage/tavrek-coverage.svg" -o "$work/coverage.png"
convert "$work/coverage.png" +dither -colors 48 -strip "PNG8:$docs/coverage-example.png"
ls -l "$docs"/*.png "$docs"/*.svg
