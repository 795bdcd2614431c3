#!/usr/bin/env bash
# Cross-builds the plain-C++ units and their tests for Windows with MinGW-w64 and runs them
# under Wine, in a quiet prefix of its own inside the build tree, made on the first run and kept
# for the next ones; no display is needed.
# scripts/test.sh calls this after the native tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

build=build/windows
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
# A prefix whose making was cut short lacks its registry; Wine makes it anew when it is gone.
[[ -f "$WINEPREFIX/system.reg" ]] || rm -rf "$WINEPREFIX"
cmake -S tests/windows -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
cmake --build "$build"
status=0
ctest --test-dir "$build" --output-on-failure || status=$?
# The prefix's wineserver would linger a few seconds after the last program; it is ours.
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
exit "$status"
