#!/usr/bin/env bash
# Sets up what is missing, builds only what running needs (the program and pictures.dll, not
# the test suites), and starts the program. Without a display it shows that
# the program works: the window runs on a virtual X display, Test is pressed once as a user
# would, and a screenshot plus the report box's text are saved and printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
source scripts/qt_runtime.sh
cmake --preset dev
cmake --build --preset dev --target velm-testbench velm_pictures
program="$root/build/dev/bin/velm-testbench"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

out="$root/build/dev/run"
mkdir -p "$out"
screenshot="$out/screenshot.png"
report="$out/report.txt"

Xvfb -displayfd 4 -screen 0 1024x768x24 -nolisten tcp 4>"$out/display" 2>"$out/xvfb.log" &
xvfb=$!
program_pid=
cleanup() {
  [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 100); do [[ -s "$out/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$out/display")"
unset QT_QPA_PLATFORM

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
xdotool mousemove --window "$window" 536 299 click 1
sleep 1
import -window "$window" "$screenshot"
xdotool mousemove --window "$window" 300 140 click 1
xdotool key --window "$window" ctrl+a ctrl+c
sleep 0.3
xclip -o -selection clipboard >"$report"

echo "Screenshot of the window after one press of Test: $screenshot"
echo "Text of the report box:"
cat "$report"
echo
