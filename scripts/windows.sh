#!/usr/bin/env bash
# The Windows program, built on Debian: a static Qt and the C libraries the program links, built
# once for x86_64-w64-mingw32 from Debian's own source packages into a cache outside the work
# tree; then the program, pictures.dll and the database check; their tests under Wine; and the
# NSIS installer (build/windows-app/velm-testbench-<version>-win64.exe).
#   scripts/windows.sh          all of it
#   scripts/windows.sh deps     only the cached Qt and libraries
# The cache is ${XDG_CACHE_HOME:-~/.cache}/velm-testbench (VELM_WINDOWS_CACHE overrides it); each
# build there is keyed by its source version and options, so a change builds it anew beside the
# old one. Remove the folder to reclaim its space (about 130 MB: Qt's and the libraries' build
# files and sources are removed once they are installed).
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL, else the processor count.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
what=${1:-all}
case "$what" in
  all | deps) ;;
  *) echo "usage: scripts/windows.sh [all|deps]" >&2; exit 2 ;;
esac
scripts/setup.sh test windows

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cache=${VELM_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velm-testbench}
toolchain=$tree/cmake/mingw-w64-x86_64.cmake
mkdir -p "$cache"
# Two runs on one machine share the cache; the second waits for the first's builds.
exec 9>"$cache/.lock"
flock 9

# ---- Debian sources, through a private apt state ---------------------------------------------
# A deb-src twin of every archive the machine's own apt lists, with its own lists and downloads
# in the cache, so that the system's apt configuration and state stay untouched.
apt_state=$cache/apt
apt_options=(-o "Dir::Etc::sourcelist=$apt_state/sources.list"
  -o "Dir::Etc::sourceparts=$apt_state/sources.list.d" -o "Dir::State::Lists=$apt_state/lists"
  -o "Dir::Cache=$apt_state/cache" -o "Debug::NoLocking=1")
apt_updated=
Update_source_lists() {
  [[ -z "$apt_updated" ]] || return 0
  mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  : >"$apt_state/sources.list"
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] && sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_state/sources.list.d/${file##*/}"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] && sed -n 's/^deb[[:space:]]/deb-src /p' "$file" >>"$apt_state/sources.list"
  done
  apt-get "${apt_options[@]}" -qq update
  apt_updated=yes
}

# Fetch_source PACKAGE VERSION: downloads and unpacks the Debian source package (with Debian's
# patches) once; fails when the archive cannot give that version.
Fetch_source() {
  local package=$1 version=$2 folder
  folder=$(Source_folder "$package" "$version")
  [[ -f "$folder/.unpacked" ]] && return 0
  Update_source_lists
  local download=$cache/sources/download-$package
  rm -rf "$folder" "$download"
  mkdir -p "$download"
  (cd "$download" && apt-get "${apt_options[@]}" -qq source --download-only "$package=$version") ||
    { rm -rf "$download"; return 1; }
  dpkg-source --no-check --no-copy -x "$download"/*.dsc "$folder" >/dev/null
  rm -rf "$download"
  touch "$folder/.unpacked"
}

# Source_folder PACKAGE VERSION: where Fetch_source unpacks it.
Source_folder() {
  echo "$cache/sources/$1-${2//:/_}"
}

# Source_version PACKAGE LINUX_PACKAGE [exact]: the version of a source package to build, once
# fetched. First choice is the version the Linux development package was built from, so that
# both builds use the same code; with "exact" (Qt, whose host tools must match) the only one.
# Otherwise, when the archive no longer gives it, the newest one it gives. The choice is
# recorded, so that later runs need no network.
Source_version() {
  local package=$1 wanted
  wanted=$(dpkg-query -W -f='${source:Version}' "$2")
  local record
  record=$(Source_folder "$package" "$wanted").chosen
  if [[ -f "$record" ]]; then
    cat "$record"
    return 0
  fi
  local candidates=("$wanted") version
  if [[ "${3:-}" != exact ]]; then
    Update_source_lists
    mapfile -t -O 1 candidates < <(apt-cache "${apt_options[@]}" showsrc --only-source "$package" |
      sed -n 's/^Version: //p' | sort -V -r -u | grep -vxF "$wanted")
  fi
  for version in "${candidates[@]}"; do
    if Fetch_source "$package" "$version" >&2; then
      mkdir -p "${record%/*}"
      echo "$version" >"$record"
      echo "$version"
      return 0
    fi
  done
  echo "The Debian archive gives no source of $package to build" >&2
  return 1
}

# Key TEXT...: a short hash of what a build depends on (the toolchain and compilers included).
Key() {
  {
    printf '%s\n' "$@"
    cat "$toolchain"
    x86_64-w64-mingw32-gcc-posix --version
    x86_64-w64-mingw32-g++-posix --version
  } | sha256sum | cut -c1-12
}

# Run_logged PREFIX COMMAND...: runs a build step with its output in PREFIX.build.log, whose end
# is shown when it fails.
Run_logged() {
  local log=$1.build.log
  shift
  "$@" >>"$log" 2>&1 || { tail -60 "$log" >&2; return 1; }
}

# Configure_cmake PREFIX SOURCE OPTION...: configures a CMake project for Windows to install
# into PREFIX, in the build folder PREFIX.build.
Configure_cmake() {
  local prefix=$1 source=$2
  shift 2
  rm -rf "$prefix" "$prefix.build" "$prefix.build.log"
  Run_logged "$prefix" cmake -S "$source" -B "$prefix.build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}

# Build_cmake PREFIX SOURCE OPTION...: configures, builds and installs a CMake project for
# Windows into PREFIX; the build folder goes afterwards.
Build_cmake() {
  local prefix=$1
  Configure_cmake "$@"
  Run_logged "$prefix" cmake --build "$prefix.build" --parallel "$jobs"
  Run_logged "$prefix" cmake --install "$prefix.build"
  rm -rf "$prefix.build" "$prefix.build.log"
}

# ---- C libraries: zlib, libpng, libjpeg-turbo, static ----------------------------------------
# One prefix for the three, since libpng builds on zlib; Qt uses them too, so that the program
# holds one copy of each decoder library.
zlib_version=$(Source_version zlib zlib1g-dev)
png_version=$(Source_version libpng1.6 libpng-dev)
jpeg_version=$(Source_version libjpeg-turbo libjpeg62-turbo-dev)
png_options=(-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF)
# With its SIMD code, as Debian's Linux build has it: without it a 24-megapixel baseline JPEG
# decodes half again as slowly (209 ms against 140 ms), and the decoders' work budgets are
# measured on the SIMD build. nasm assembles it.
jpeg_options=(-DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON
  -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=/usr/bin/nasm)
libs=$cache/libs-$(Key "zlib $zlib_version" "libpng1.6 $png_version ${png_options[*]}" \
  "libjpeg-turbo $jpeg_version ${jpeg_options[*]}")
if [[ ! -f "$libs/.complete" ]]; then
  echo "Building zlib, libpng and libjpeg-turbo for Windows into $libs"
  Fetch_source zlib "$zlib_version"
  Fetch_source libpng1.6 "$png_version"
  Fetch_source libjpeg-turbo "$jpeg_version"
  rm -rf "$libs"
  mkdir -p "$libs/lib" "$libs/include"
  # zlib's CMake project builds its DLL too, whose resource script Debian's source lacks: build
  # the static library alone and place it by hand.
  zlib_source=$(Source_folder zlib "$zlib_version")
  Configure_cmake "$libs.part" "$zlib_source"
  Run_logged "$libs.part" cmake --build "$libs.part.build" --parallel "$jobs" --target zlibstatic
  cp "$libs.part.build/libzlibstatic.a" "$libs/lib/libz.a"
  cp "$zlib_source/zlib.h" "$libs.part.build/zconf.h" "$libs/include/"
  rm -rf "$libs.part.build" "$libs.part.build.log"
  Build_cmake "$libs.part" "$(Source_folder libpng1.6 "$png_version")" \
    -DCMAKE_FIND_ROOT_PATH="$libs" -DZLIB_ROOT="$libs" "${png_options[@]}"
  cp -a "$libs.part/." "$libs/"
  Build_cmake "$libs.part" "$(Source_folder libjpeg-turbo "$jpeg_version")" "${jpeg_options[@]}"
  cp -a "$libs.part/." "$libs/"
  rm -rf "$libs.part" "$libs/bin" "$libs/share/man"
  touch "$libs/.complete"
  # The unpacked sources are fetched again if ever needed; the chosen versions stay recorded.
  rm -rf "$(Source_folder zlib "$zlib_version")" "$(Source_folder libpng1.6 "$png_version")" \
    "$(Source_folder libjpeg-turbo "$jpeg_version")"
fi

# ---- Qt: static qtbase for Windows -----------------------------------------------------------
# Debian's own Qt is the host (moc, rcc, uic), so the source version must be the same. Debian
# strips wintab, which the tablet support of the windows platform plugin includes. Direct2D
# stays: without it the windows platform plugin does not link.
qt_version=$(Source_version qt6-base qt6-base-dev exact)
qt_options=(-release -static -xplatform win32-g++ -nomake examples -nomake tests
  -qt-host-path /usr -no-feature-tabletevent
  -system-zlib -system-libpng -system-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
  -qt-doubleconversion -no-opengl -no-feature-vulkan -no-dbus -no-feature-sql
  -no-feature-network -no-feature-printsupport -no-feature-concurrent -no-feature-xml)
qt=$cache/qt-$qt_version-$(Key "qt6-base $qt_version" "${qt_options[@]}" "$libs")
if [[ ! -f "$qt/.complete" ]]; then
  echo "Building Qt $qt_version for Windows into $qt (long: about 40 CPU-minutes)"
  # The recorded version names the source; it was removed after the last build of Qt.
  Fetch_source qt6-base "$qt_version"
  qt_source=$(Source_folder qt6-base "$qt_version")
  rm -rf "$qt" "$qt.build" "$qt.build.log"
  mkdir -p "$qt.build"
  (cd "$qt.build" && Run_logged "$qt" "$qt_source/configure" -prefix "$qt" "${qt_options[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$libs" \
    -DCMAKE_PREFIX_PATH="$libs" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  Run_logged "$qt" cmake --build "$qt.build" --parallel "$jobs"
  Run_logged "$qt" cmake --install "$qt.build"
  rm -rf "$qt.build" "$qt.build.log"
  touch "$qt/.complete"
  rm -rf "$qt_source"
fi
echo "Windows Qt: $qt"
echo "Windows libraries: $libs"
exec 9>&-  # the cache is complete; Wine's server, started below, must not hold its lock
[[ "$what" == all ]] || exit 0

# ---- The program, pictures.dll and the check, for Windows -----------------------------------
app=build/windows-app
cmake -S . -B "$app" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_FIND_ROOT_PATH="$qt;$libs" -DCMAKE_PREFIX_PATH="$qt;$libs" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVELM_BUILD_TESTS=OFF
cmake --build "$app" --parallel "$jobs"
(cd "$app" && cpack -G NSIS)

# ---- Tests under Wine: the plain-C++ suites, then the program and its installer --------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$app/CMakeCache.txt")
installer=$app/velm-testbench-$version-win64.exe
scripts/test_windows.sh
# The Linux program, whose window the Windows one must match (the dev build's, as scripts/run.sh
# builds it).
cmake --preset dev >/dev/null
cmake --build --preset dev --target velm-testbench velm_pictures
source scripts/qt_runtime.sh
cmake -S tests/windows/program -B "$app/program-tests" -G Ninja \
  -DVELM_WINDOWS_BUILD="$tree/$app" -DVELM_INSTALLER="$tree/$installer" \
  -DVELM_LINUX_PROGRAM="$tree/build/dev/bin/velm-testbench" \
  -DVELM_CONSOLE_READER="$tree/build/windows/console_reader.exe"
cmake --build "$app/program-tests"
ctest --test-dir "$app/program-tests" --output-on-failure
echo "Windows installer: $installer"
