#!/usr/bin/env bash
# The decoding rows with the Windows build's row: builds velm_bench_decode for Windows against
# the cached static Qt and libraries (scripts/windows.sh deps makes them once), and the release
# build here, then runs the decoding rows, the Windows program under Wine beside the Linux one.
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$(scripts/windows.sh deps)
qt=$(sed -n 's/^Windows Qt: //p' <<<"$deps")
libs=$(sed -n 's/^Windows libraries: //p' <<<"$deps")
build=build/windows-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_FIND_ROOT_PATH="$qt;$libs" \
  -DCMAKE_PREFIX_PATH="$qt;$libs" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVELM_BUILD_TESTS=OFF \
  -DVELM_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target velm_bench_decode
source scripts/qt_runtime.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cmake --preset release -DVELM_BUILD_BENCH=ON >/dev/null
cmake --build --preset release
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all
# Debian installs the 64-bit loader outside PATH unless the "wine" package is there too.
VELM_WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export VELM_WINE
[[ -f "$WINEPREFIX/system.reg" ]] || rm -rf "$WINEPREFIX"
status=0
(cd build/release/bin &&
  VELM_WINDOWS_DECODE="$PWD/../../../$build/bin/velm_bench_decode.exe" ./velm_bench --decoding) ||
  status=$?
# The prefix's wineserver would linger a few seconds after the last program; it is ours.
/usr/lib/wine/wineserver64 -k 2>/dev/null || true
exit "$status"
