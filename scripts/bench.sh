#!/usr/bin/env bash
# Builds the release preset and runs every benchmark; prints the result table and keeps it in
# build/release/bench.md.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
source scripts/qt_runtime.sh
cmake --preset release -DVELM_BUILD_BENCH=ON
cmake --build --preset release
cd build/release/bin
QT_QPA_PLATFORM=offscreen ./velm_bench | tee ../bench.md
echo "cores: $(nproc)" | tee -a ../bench.md
