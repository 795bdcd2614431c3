#!/usr/bin/env bash
# Installs the package that scripts/package.sh built into a pristine Debian 12 root
# (debootstrap --variant=minbase) with apt-get --no-install-recommends, and checks it there as
# a user would: the report box's context menu in Russian, `man velm-testbench`, and the
# database steps of the user's README as written, with the check before and after them.
# Needs root, debootstrap and the network (some 300 MB); minutes long, so not part of CI.
#   scripts/verify_pristine.sh [FOLDER]   the root, made anew (default /tmp/velm-pristine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-/tmp/velm-pristine}
package=$(ls "$root"/build/package/velm-testbench_*_amd64.deb)
[[ $(id -u) -eq 0 ]] || { echo "run this as root" >&2; exit 2; }

rm -rf "$target"
debootstrap --variant=minbase bookworm "$target" http://deb.debian.org/debian >"$target.log"
mounted=
cleanup() {
  chroot "$target" service mariadb stop >/dev/null 2>&1 || true
  [[ -z "$mounted" ]] || umount "$target/proc"
}
trap cleanup EXIT
mount --bind /proc "$target/proc"
mounted=yes
in_root() { chroot "$target" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
as_user() { chroot "$target" su - anna -c "$1"; }

cp "$package" "$target/root/"
in_root bash -c "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends ./root/$(basename "$package") man-db >/dev/null"
in_root useradd -m -s /bin/bash anna

# The context menu, from the installed program on Qt's offscreen platform.
plugin="$target/opt/velm-verify/generic"
mkdir -p "$plugin"
work=$(mktemp -d)
source_dir="$root/packaging/pristine"
/usr/lib/qt6/libexec/moc $(pkg-config --cflags-only-I Qt6Widgets) \
  "$source_dir/context_menu_plugin.cpp" -o "$work/context_menu_plugin.moc"
g++ -std=c++20 -fPIC -shared -I"$work" -I"$source_dir" "$source_dir/context_menu_plugin.cpp" \
  -o "$plugin/libvelm_context_menu.so" $(pkg-config --cflags --libs Qt6Widgets)
rm -rf "$work"
echo "== the report box's context menu"
as_user "QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=/opt/velm-verify \
  QT_QPA_GENERIC_PLUGINS=velmcontextmenu timeout 30 velm-testbench 2>/dev/null"

echo "== man velm-testbench"
as_user "MANPAGER=cat COLUMNS=80 man velm-testbench | head -n 5"

echo "== the check before the database is set up (standard output hidden)"
as_user "velm-testbench-dbcheck >/dev/null" || echo "exit status $?"

# The README's steps, as written; the password comes on standard input, as typed.
password='Velm-pristine_1'
readme="$target/usr/share/doc/velm-testbench/README"
step() { awk -v n="$1" '/^[0-9]\. /{s=$1+0} s==n && /^       [^ ]/{sub(/^       /,""); print}' "$readme"; }
echo "== step 1, as root"
step 1 >"$target/root/step1.sh"
printf '%s\n' "$password" | in_root env DEBIAN_FRONTEND=noninteractive bash /root/step1.sh \
  >"$target.step1.log" 2>&1
echo "== step 2, as the user"
step 2 >"$target/home/anna/step2.sh"
printf '%s\n' "$password" | as_user "bash ~/step2.sh"
echo
echo "== step 3, the check"
as_user "velm-testbench-dbcheck"
