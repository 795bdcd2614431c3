#!/usr/bin/env bash
# Sets up what running needs (the run list of scripts/packages.txt), builds only the program and
# pictures.dll (the run preset: no test suites), and starts the program. Without a display it
# shows that the program works: the window runs on a virtual X display, Test is pressed once as
# a user would, and a screenshot plus the report box's text are saved and printed
# (scripts/headless_run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
source scripts/qt_runtime.sh
cmake --preset run
cmake --build --preset run
program="$root/build/run/bin/velm-testbench"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program"
fi

out="$root/build/run/run"
scripts/headless_run.sh "$program" "$out"
echo "Screenshot of the window after one press of Test: $out/screenshot.png"
echo "Text of the report box:"
cat "$out/report.txt"
echo
