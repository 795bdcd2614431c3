#!/usr/bin/env bash
# Sets up what is missing, builds and runs every test through CTest.
#   scripts/test.sh          the dev preset (debug, -Werror)
#   scripts/test.sh asan     the same suite under AddressSanitizer + UBSan + LeakSanitizer
# The dev run also cross-builds the resource library for Windows and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
[[ "$preset" != dev ]] || scripts/test_windows.sh
