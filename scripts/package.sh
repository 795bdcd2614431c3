#!/usr/bin/env bash
# Builds and tests the release preset (Debian's hardening flags), then the Debian package from
# it: build/release/velm-testbench_<version>_<architecture>.deb, its dependencies computed from
# the programs' libraries (dpkg-shlibdeps). Then lintian checks the package as Debian would, and
# any error or warning fails the run; informational tags are shown.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
source scripts/qt_runtime.sh
cmake --workflow --preset release
cd build/release
rm -f velm-testbench_*.deb  # only this build's package, for lintian below
cpack -G DEB
package=$(ls velm-testbench_*.deb)
# lintian warns when run as root, which CI does; that line is no finding.
status=0
findings=$(lintian --info --display-info --pedantic --fail-on error,warning "$package" 2>&1) ||
  status=$?
grep -v '^running with root privileges is not recommended!$' <<<"$findings" || true
if ((status != 0)); then
  echo "lintian found errors or warnings in $package (status $status)" >&2
  exit 1
fi
echo "lintian: no error and no warning in $package"
