#!/usr/bin/env bash
# Sets up what testing needs (the run and test lists of scripts/packages.txt), builds and runs
# every test through CTest.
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
scripts/setup.sh test
source scripts/qt_runtime.sh
# Every test case runs in parallel: CTEST_PARALLEL_LEVEL jobs, else one per core, as the build
# takes CMAKE_BUILD_PARALLEL_LEVEL, else the core count.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" --parallel "$jobs"
[[ "$preset" != dev ]] || scripts/test_windows.sh
