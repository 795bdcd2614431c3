#!/usr/bin/env bash
# Sets up what is missing, builds and runs every test through CTest.
#   scripts/test.sh          the dev preset (debug, -Werror)
#   scripts/test.sh asan     the same suite under AddressSanitizer + UBSan + LeakSanitizer
# The dev run also cross-builds the resource library for Windows and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
case "$preset" in
  dev | asan | release) ;;
  fuzz) echo "The fuzz targets run with scripts/fuzz.sh SECONDS" >&2; exit 2 ;;
  *) echo "usage: scripts/test.sh [dev|asan|release]" >&2; exit 2 ;;
esac
scripts/setup.sh
source scripts/qt_runtime.sh
# Configure, build and run every test case, in parallel (CMakePresets.json).
cmake --workflow --preset "$preset"
[[ "$preset" != dev ]] || scripts/test_windows.sh
