#!/usr/bin/env bash
# The checks of a built package, over a .changes (the source package and the binaries it
# lists) or over .deb files; each finding is named, and any fails the run (status 1):
# - lintian, as Debian checks a package: --pedantic --display-experimental, failing on every
#   tag that is not overridden, from an error down to a pedantic or an experimental one;
# - the program's package depends on what the window reads at run time, which no library link
#   shows: Wine's Tahoma (fonts-wine) and Qt's Russian texts (qt6-translations-l10n);
# - pictures.dll carries no time stamp in its PE header, so that a rebuild gives the same file.
#   scripts/check_package.sh FILE.changes|FILE.deb...
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: scripts/check_package.sh FILE.changes|FILE.deb..." >&2; exit 2; }
findings=()

# ---- lintian --------------------------------------------------------------------------------
# lintian warns when run as root, which CI does; that line is no finding.
status=0
output=$(lintian --pedantic --display-experimental --info \
  --fail-on error,warning,info,pedantic "$@" 2>&1) || status=$?
output=$(grep -v '^running with root privileges is not recommended!$' <<<"$output" || true)
[[ -z "$output" ]] || printf '%s\n' "$output"
((status == 0)) || findings+=("lintian found tags that are not overridden (status $status)")
# --fail-on leaves out the experimental tags (X:); shown and not overridden, they count too.
if ((status == 0)) && grep -q '^[EWIPX]: ' <<<"$output"; then
  findings+=("lintian shows tags that are not overridden")
fi

# ---- the program's package ------------------------------------------------------------------
debs=()
for file in "$@"; do
  case "$file" in
    *.changes)
      folder=$(dirname "$file")
      while read -r name; do debs+=("$folder/$name"); done < <(
        sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]\+ [^ ]\+ [^ ]\+ \([^ ]\+\.deb\)$/\1/p' "$file")
      ;;
    *.deb) debs+=("$file") ;;
    *) echo "not a .changes or .deb: $file" >&2; exit 2 ;;
  esac
done
program_deb=
for deb in "${debs[@]}"; do
  [[ "$(dpkg-deb --field "$deb" Package)" == velm-testbench ]] && program_deb=$deb
done
if [[ -z "$program_deb" ]]; then
  findings+=("no velm-testbench package among: ${debs[*]}")
else
  # Each name must be a dependency of its own, not only one choice among others.
  depends=$(dpkg-deb --field "$program_deb" Depends)
  for needed in fonts-wine qt6-translations-l10n; do
    tr ',' '\n' <<<"$depends" | sed 's/([^)]*)//g; s/[[:space:]]//g' | grep -qxF "$needed" ||
      findings+=("Depends does not name $needed: $depends")
  done

  # The PE header: its offset at 0x3c, "PE\0\0", machine and section count, then the stamp.
  contents=$(mktemp -d)
  dpkg-deb --extract "$program_deb" "$contents"
  library=$contents/usr/lib/velm-testbench/pictures.dll
  if [[ ! -f "$library" ]]; then
    findings+=("no pictures.dll in $program_deb")
  else
    header=$(od -An -t u4 -j 60 -N 4 "$library" | tr -d ' ')
    signature=$(od -An -c -j "$header" -N 4 "$library" | tr -d ' ')
    stamp=$(od -An -t u4 -j $((header + 8)) -N 4 "$library" | tr -d ' ')
    if [[ "$signature" != 'PE\0\0' ]]; then
      findings+=("pictures.dll has no PE header at $header")
    elif [[ "$stamp" != 0 ]]; then
      findings+=("pictures.dll carries a time stamp in its PE header: $stamp ($(date -u -d "@$stamp"))")
    fi
  fi
  rm -rf "$contents"
fi

if ((${#findings[@]} > 0)); then
  printf 'package check: %s\n' "${findings[@]}" >&2
  exit 1
fi
echo "package checks: lintian clean, Depends names fonts-wine and qt6-translations-l10n," \
  "pictures.dll has no PE time stamp"
