#!/usr/bin/env bash
# Builds and tests the release preset, then the Debian package from it:
# build/release/velm-testbench_<version>_<architecture>.deb, its dependencies computed from the
# programs' libraries (dpkg-shlibdeps).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/qt_runtime.sh
cmake --workflow --preset release
cd build/release
cpack -G DEB
