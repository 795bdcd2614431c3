#!/usr/bin/env bash
# Runs the program on a virtual X display (Xvfb), presses Test once as a user would (xdotool),
# and keeps what a user would see in the output folder: screenshot.png of the window after the
# press, report.txt with the report box's text (copied out with xclip), program.log.
# scripts/run.sh shows the program this way without a display; the package build takes the
# metainfo's screenshot so, and the installed package's test reads the report so.
#   scripts/headless_run.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: scripts/headless_run.sh PROGRAM OUTPUT_FOLDER" >&2; exit 2; }
program=$1
out=$2
mkdir -p "$out"
screenshot="$out/screenshot.png"
report="$out/report.txt"
rm -f "$out/display" "$screenshot" "$report"

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
program_pid=
cleanup() {
  [[ -z "$program_pid" ]] || kill "$program_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

# Each wait below is bounded: 10 s for the display and the window, on a loaded machine.
for _ in $(seq 100); do [[ -s "$out/display" ]] && break; sleep 0.1; done
[[ -s "$out/display" ]] || { echo "Xvfb did not start; see $out/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$out/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

"$program" >"$out/program.log" 2>&1 &
program_pid=$!
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^TestForm$' 2>/dev/null | head -n1 || true)
  [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "The window did not appear; see $out/program.log" >&2; exit 1; }
sleep 0.5

# Press Test (button at 464,287, 145 x 25), then copy the whole report box (at 0,0, 629 x 281).
# The screenshot leaves out the PNG's time chunks, so that the same window gives the same file.
xdotool mousemove --window "$window" 536 299 click 1
sleep 1
import -window "$window" -define png:exclude-chunks=date,time "png:$screenshot"
xdotool mousemove --window "$window" 300 140 click 1
xdotool key --window "$window" ctrl+a ctrl+c
sleep 0.3
xclip -o -selection clipboard >"$report"
