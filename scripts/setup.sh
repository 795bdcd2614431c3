#!/usr/bin/env bash
# Installs what a purpose needs and is not installed yet: the run list of scripts/packages.txt
# always, the lists of the purposes named besides it, and for "package" the build dependencies
# of debian/control. As root, or through sudo where it is installed; otherwise it says what is
# missing and how to install it, and fails.
#   scripts/setup.sh [run|test|package|windows]...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
purposes=(run)
for purpose in "$@"; do
  case "$purpose" in
    run | test | package | windows) purposes+=("$purpose") ;;
    *) echo "usage: scripts/setup.sh [run|test|package|windows]..." >&2; exit 2 ;;
  esac
done

# The lines of the lists named, without comments and blanks.
mapfile -t wanted < <(awk -v names=" ${purposes[*]} " '
  { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
  /^\[.*\]$/ { section = substr($0, 2, length($0) - 2); next }
  $0 != "" && index(names, " " section " ") { print }' "$here/packages.txt" | sort -u)
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
# dpkg-checkbuilddeps (dpkg-dev, on the package list) reads debian/control as the package build
# does, with its versions and virtual packages.
build_dependencies=
if [[ " ${purposes[*]} " == *" package "* ]] &&
  { [[ ${#missing[@]} -gt 0 ]] || ! (cd "$root" && dpkg-checkbuilddeps) >/dev/null 2>&1; }; then
  build_dependencies=yes
fi
[[ ${#missing[@]} -eq 0 && -z "$build_dependencies" ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    {
      echo "These Debian packages are missing: ${missing[*]}"
      [[ -z "$build_dependencies" ]] || echo "and the build dependencies of $root/debian/control"
      echo "Install them as root (for example after su -), then run this again:"
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
      [[ -z "$build_dependencies" ]] ||
        echo "  apt-get build-dep --no-install-recommends '$root'"
    } >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
export DEBIAN_FRONTEND=noninteractive
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    "${missing[@]}"
fi
if [[ -n "$build_dependencies" ]]; then
  echo "Installing the build dependencies of debian/control"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends \
    "$root"
fi
