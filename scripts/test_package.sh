#!/usr/bin/env bash
# Tests of the package that scripts/package.sh built (build/package/):
# - its checks (scripts/package.sh check, which the build runs) refuse packages broken on
#   purpose, each naming what is wrong: a lintian warning, an override removed, a dependency the
#   window reads at run time left out or made optional, a time stamp in pictures.dll's PE
#   header; the unbroken package passes them;
# - autopkgtest runs debian/tests against the built package on this machine (-- null), which
#   installs it and the tests' dependencies here: so as root, as in CI.
#   scripts/test_package.sh [checks|installed]...   both by default
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
parts=("$@")
[[ ${#parts[@]} -gt 0 ]] || parts=(checks installed)
for part in "${parts[@]}"; do
  case "$part" in
    checks | installed) ;;
    *) echo "usage: scripts/test_package.sh [checks|installed]..." >&2; exit 2 ;;
  esac
done
scripts/setup.sh package
out=$root/build/package
changes=$(ls "$out"/velm-testbench_*_amd64.changes 2>/dev/null) ||
  { echo "build the package first: scripts/package.sh" >&2; exit 1; }
deb=$(ls "$out"/velm-testbench_*_amd64.deb)
work=$out/broken
failed=()

# ---- The checks against broken packages -------------------------------------------------------
# Each case changes the unpacked package, which is packed again with its md5sums made anew, so
# that only the change is wrong.
Executable_schema() { chmod 0755 "$1/usr/share/velm-testbench/sql/velm.sql"; }
No_override() { rm "$1/usr/share/lintian/overrides/velm-testbench"; }
No_font() { sed -i 's/^Depends: fonts-wine, /Depends: /' "$1/DEBIAN/control"; }
No_translations() { sed -i 's/^\(Depends: .*\)qt6-translations-l10n, /\1/' "$1/DEBIAN/control"; }
Font_as_a_choice() { sed -i 's/^Depends: fonts-wine, /Depends: fonts-wine | fonts-dejavu-core, /' "$1/DEBIAN/control"; }
Stamped_library() {
  local library=$1/usr/lib/velm-testbench/pictures.dll header
  header=$(od -An -t u4 -j 60 -N 4 "$library" | tr -d ' ')
  # 1798977600 (2027-01-03 12:00 UTC), little-endian, where the stamp lives
  printf '%08x' 1798977600 | sed 's/\(..\)\(..\)\(..\)\(..\)/\\x\4\\x\3\\x\2\\x\1/' |
    xargs -0 printf | dd of="$library" bs=1 seek=$((header + 8)) conv=notrunc status=none
}
Unchanged() { :; }

# Case NAME CHANGE EXPECTED_STATUS FINDING [LINTIAN_LINE]: the check over the changed package
# ends with EXPECTED_STATUS, and its standard error names FINDING; where given, lintian's output
# holds LINTIAN_LINE (the tag of the change, with nothing worse than its own severity).
Case() {
  local name=$1 change=$2 expected=$3 finding=$4 lintian_line=${5:-}
  local folder=$work/$change status=0
  rm -rf "$folder"
  mkdir -p "$folder"
  dpkg-deb --raw-extract "$deb" "$folder/tree"
  "$change" "$folder/tree"
  (cd "$folder/tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\n' | LC_ALL=C sort |
    xargs -d '\n' md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group --build "$folder/tree" "$folder/${deb##*/}" >/dev/null
  scripts/package.sh check "$folder/${deb##*/}" >"$folder/out" 2>"$folder/err" || status=$?
  local problems=()
  ((status == expected)) || problems+=("status $status, not $expected")
  [[ -z "$finding" ]] || grep -qF -- "$finding" "$folder/err" ||
    problems+=("standard error does not name: $finding")
  if [[ -n "$lintian_line" ]]; then
    grep -qF -- "$lintian_line" "$folder/out" || problems+=("lintian does not show: $lintian_line")
    # A warning case fails on the warning itself: no error beside it.
    [[ "$lintian_line" != W:* ]] || ! grep -q '^E: ' "$folder/out" ||
      problems+=("lintian shows an error too")
  fi
  if ((${#problems[@]} > 0)); then
    failed+=("$name")
    echo "FAILED: $name: ${problems[*]}" >&2
    cat "$folder/out" "$folder/err" >&2
  else
    echo "passed: $name"
  fi
}

if [[ " ${parts[*]} " == *" checks "* ]]; then
  Case "the package as built passes" Unchanged 0 ""
  Case "a lintian warning fails" Executable_schema 1 "lintian found tags that are not overridden" \
    "W: velm-testbench: executable-not-elf-or-script [usr/share/velm-testbench/sql/velm.sql]"
  Case "an override removed fails" No_override 1 "lintian shows tags that are not overridden" \
    "X: velm-testbench: executable-in-usr-lib [usr/lib/velm-testbench/velm-testbench]"
  Case "Depends without the font fails" No_font 1 "Depends does not name fonts-wine"
  Case "Depends without Qt's translations fails" No_translations 1 \
    "Depends does not name qt6-translations-l10n"
  Case "the font only as a choice fails" Font_as_a_choice 1 "Depends does not name fonts-wine"
  Case "pictures.dll with a PE time stamp fails" Stamped_library 1 \
    "pictures.dll carries a time stamp in its PE header: 1798977600"
fi

# ---- The installed package ---------------------------------------------------------------------
if [[ " ${parts[*]} " == *" installed "* ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "autopkgtest -- null installs the package: run as root" >&2; exit 1; }
  # Installed only for the tests: removed again afterwards, unless it was installed before.
  was_installed=$(dpkg-query -W -f='${Status}' velm-testbench 2>/dev/null || true)
  status=0
  rm -rf "$out/autopkgtest"  # autopkgtest wants its output folder new
  autopkgtest --output-dir "$out/autopkgtest" "$changes" -- null || status=$?
  [[ "$was_installed" == "install ok installed" ]] || dpkg --purge velm-testbench >/dev/null
  # 0: every test passed; 2: one was skipped, which is no pass either.
  ((status == 0)) || failed+=("autopkgtest (status $status, see $out/autopkgtest)")
fi

if ((${#failed[@]} > 0)); then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "package tests: all passed"
