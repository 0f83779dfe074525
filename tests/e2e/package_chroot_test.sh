#!/usr/bin/env bash
# The Debian package on a minimal Debian 12: a bookworm tree made by debootstrap
# (--variant=minbase, from the mirror this machine's apt uses), where apt-get installs the
# package with what it depends on (without Recommends: the Depends alone must do), and in
# that tree (chroot) the program answers --version and a terminal game plays to the menu
# (package_chroot.py reads it through pyte from outside). Making the tree takes minutes: it
# is kept in the build folder (debootstrap-bookworm) with apt's lists and downloads, and
# each run works on a copy of it. The sanitizer builds leave this to the plain build.
set -euo pipefail
: "${SB_BUILD_DIR:?}"
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
seconds_since() { echo $(($(date +%s) - $1)); }

[[ -z ${SB_SANITIZE:-} ]] || skip "a sanitizer build; the plain build installs the package on a Debian tree"
[[ $(id -u) -eq 0 ]] || fail "debootstrap, chroot and mount need root"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (tools/install_deps.sh --test)"
began=$(date +%s)
cache=$SB_BUILD_DIR/debootstrap-bookworm
mirror=$($py "$here/package_chroot.py" mirror)

# unmount_below FOLDER : the file systems this script mounts in a tree, lazily if busy.
unmount_below() {
  local m
  for m in "$1/dev/pts" "$1/proc"; do
    if mountpoint -q "$m" 2>/dev/null; then umount "$m" 2>/dev/null || umount -l "$m"; fi
  done
}
# A run killed on its time-out leaves its copy (and maybe its mounts) behind.
for old in "$SB_BUILD_DIR"/package_chroot.*; do
  [[ -d $old ]] || continue
  unmount_below "$old/root"
  rm -rf --one-file-system "$old"
done
work=$(mktemp -d "$SB_BUILD_DIR/package_chroot.XXXXXX")
root=$work/root
cleanup() {
  unmount_below "$root"
  rm -rf --one-file-system "$work"
  return 0
}
trap cleanup EXIT

if [[ ! -d $cache ]]; then
  $py "$here/package_chroot.py" reachable "$mirror" || skip "debootstrap cannot reach the mirror $mirror"
  start=$(date +%s)
  # Made aside and moved in whole: a half-made tree never becomes the cache.
  debootstrap --variant=minbase bookworm "$work/fresh" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -20 "$work/debootstrap.log")"
  rm -f "$work/fresh"/var/cache/apt/archives/*.deb
  mv "$work/fresh" "$cache"
  echo "debootstrap --variant=minbase bookworm: $(seconds_since "$start") s (kept in $cache)"
fi

start=$(date +%s)
cp -a "$cache" "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
echo "tree copied and mounted: $(seconds_since "$start") s"

(cd "$work" && cpack -G DEB --config "$SB_BUILD_DIR/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
deb=$(ls "$work"/deb/spellbattle_*.deb 2>/dev/null | head -1)
[[ -n $deb ]] || fail "no spellbattle_*.deb made"
cp "$deb" "$root/tmp/"

# A command in the tree with the tree's own environment.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# The tree is thrown away after the run: dpkg need not sync each file it unpacks.
install_package() {
  in_root sh -c 'cd /tmp && apt-get install -y -q --no-install-recommends -o Dpkg::Options::=--force-unsafe-io ./spellbattle_*.deb' >"$work/apt.log" 2>&1
}
start=$(date +%s)
# The kept lists may be missing (a new tree) or stale (the mirror moved on): then apt-get
# update and once more. Without the mirror a download cannot be told from a fault.
if ! install_package; then
  $py "$here/package_chroot.py" reachable "$mirror" || skip "apt-get in the tree cannot reach the mirror $mirror"
  in_root apt-get update -q >"$work/update.log" 2>&1 || fail "apt-get update failed: $(tail -20 "$work/update.log")"
  install_package || fail "apt-get install ./$(basename "$deb") failed: $(tail -30 "$work/apt.log")"
fi
echo "apt-get install ./$(basename "$deb"): $(seconds_since "$start") s ($(grep -o '[0-9]* newly installed' "$work/apt.log"))"
# Kept for the next run: the lists, and every package downloaded.
rm -rf "$cache/var/lib/apt/lists"
cp -a "$root/var/lib/apt/lists" "$cache/var/lib/apt/lists"
find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' ! -name 'spellbattle_*' \
  -exec cp -n -t "$cache/var/cache/apt/archives" {} +

[[ $(in_root dpkg-query -W -f='${Status}' spellbattle) == "install ok installed" ]] || fail "not installed in the tree"
version=$(in_root spellbattle --version 2>&1) || fail "spellbattle --version failed in the tree: $version"
[[ $version == "spellbattle "* ]] || fail "spellbattle --version answered: $version"
version=$(in_root /usr/games/spellbattle --version 2>&1) || fail "/usr/games/spellbattle --version: $version"
[[ $version == "spellbattle "* ]] || fail "/usr/games/spellbattle --version answered: $version"
$py "$here/package_chroot.py" menu "$root" || fail "the terminal game in the tree"
echo "installed on a minimal Debian 12 tree, ran --version and the menu: $(seconds_since "$began") s in all"
