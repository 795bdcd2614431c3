#!/usr/bin/env bash
# The Debian package, built as Debian builds it: dpkg-buildpackage from a clean clone of the
# committed tree (HEAD), with the release tests (dh_auto_test), into build/package/; then the
# package's checks (scripts/check_package.sh: lintian over the .changes, the dependencies the
# programs read at run time, pictures.dll's PE header) over what it built.
#   scripts/package.sh          build/package/velm-testbench_<version>_amd64.deb, its -dbgsym,
#                               the source package and the .changes
#   scripts/package.sh again    a second build from another clone in another folder, later,
#                               without the tests, in another time zone, locale and umask: its
#                               .deb files must be bit-identical to the first build's
#   scripts/package.sh check FILE.changes|FILE.deb...   the package's checks alone, over
#                               packages built before
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL, else the core count.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-build}
case "$what" in
  build | again) ;;
  check) shift; scripts/setup.sh package; exec scripts/check_package.sh "$@" ;;
  *) echo "usage: scripts/package.sh [again | check FILE...]" >&2; exit 2 ;;
esac
scripts/setup.sh package
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
out=$root/build/package
[[ -z "$(git status --porcelain --untracked-files=no)" ]] ||
  echo "Note: the package is built from the last commit; changes not committed are left out" >&2

version=$(git show HEAD:debian/changelog | dpkg-parsechangelog -l - -S Version)
# Build FOLDER [DEB_BUILD_OPTIONS...]: clones HEAD into FOLDER/velm-testbench-VERSION and builds the
# source and binary packages there, unsigned; they land in FOLDER.
Build() {
  local folder=$1
  shift
  rm -rf "$folder"
  mkdir -p "$folder"
  local tree=$folder/velm-testbench-$version
  git clone --quiet --no-local "$root" "$tree"
  git -C "$tree" checkout --quiet --detach "$(git rev-parse HEAD)"
  (cd "$tree" &&
    DEB_BUILD_OPTIONS="parallel=$jobs $*" dpkg-buildpackage -us -uc --build=source,binary \
      >"$folder/build.log" 2>&1) ||
    { tail -80 "$folder/build.log" >&2; echo "dpkg-buildpackage failed: $folder/build.log" >&2; return 1; }
}

if [[ "$what" == build ]]; then
  Build "$out/first"
  changes=$(ls "$out"/first/velm-testbench_*_amd64.changes)
  grep -E '^[0-9]+% tests passed|^Total Test time' "$out/first/build.log" || true
  scripts/check_package.sh "$changes"
  # What the .changes lists, beside it, as an upload would have it.
  rm -f "$out"/velm-testbench*_*.*
  cp "$changes" "$out/"
  sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]\+ [^ ]\+ [^ ]\+ \([^ ]\+\)$/\1/p' "$changes" |
    while read -r file; do cp "$out/first/$file" "$out/"; done
  ls -l "$out"/velm-testbench*_*.*
  exit 0
fi

# ---- Again: another clone in another folder, later, in another time zone, locale and umask ---
first=$(ls "$out"/first/velm-testbench_*_amd64.changes) ||
  { echo "build the package first: scripts/package.sh" >&2; exit 1; }
second=$out/second/elsewhere
(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 Build "$second" nocheck)
status=0
for deb in "$out"/first/*.deb; do
  name=${deb##*/}
  again=$second/$name
  if [[ ! -f "$again" ]]; then
    echo "the second build made no $name" >&2
    status=1
  elif cmp -s "$deb" "$again"; then
    echo "identical: $(sha256sum "$deb" | cut -d' ' -f1)  $name"
  else
    echo "DIFFERENT: $name" >&2
    sha256sum "$deb" "$again" >&2
    status=1
  fi
done
exit "$status"
