#!/usr/bin/env bash
# The Debian package: cpack builds it with the library dependencies the binary needs,
# dpkg installs it (the program runs from /usr/bin) and removes it without leftovers.
set -euo pipefail
: "${SB_BUILD_DIR:?}"
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
installed=""
cleanup() {
  [[ -n $installed ]] && dpkg -r spellbattle >/dev/null 2>&1
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# Never step on a copy someone installed on this machine.
if dpkg-query -W -f='${Status}' spellbattle 2>/dev/null | grep -q 'ok installed'; then
  fail "a spellbattle package is installed already; remove it first"
fi

(cd "$work" && cpack -G DEB --config "$SB_BUILD_DIR/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) ||
  fail "cpack failed: $(tail -20 "$work/cpack.log")"
deb=$(ls "$work"/spellbattle_*.deb 2>/dev/null | head -1)
[[ -n $deb ]] || fail "no spellbattle_*.deb made"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libglut3.12 libglew2.2 libx11-6 libtinfo6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[[ $(dpkg-deb -f "$deb" Section) == games ]] || fail "not in section games"
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/spellbattle ./usr/share/applications/spellbattle.desktop ./usr/share/man/man6/spellbattle.6 \
         ./usr/share/icons/hicolor/64x64/apps/spellbattle.png; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done

# The marker that tells the program in /usr/bin it runs installed (the record then goes
# to the player's data folder, never /usr/bin).
grep -q " ./usr/share/spellbattle/installed\$" <<<"$contents" || fail "package lacks the install marker"

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed: $(cat "$work/dpkg.log")"
installed=1
[[ $(/usr/bin/spellbattle --version) == "spellbattle "* ]] || fail "the installed program does not answer --version"
dpkg -L spellbattle >"$work/files"
dpkg -r spellbattle >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(cat "$work/dpkg.log")"
installed=""
! dpkg-query -W -f='${Status}' spellbattle 2>/dev/null | grep -q 'installed' || fail "still registered after dpkg -r"
# Every file and every folder of its own is gone; shared folders (/usr/share/...) stay.
left=""
while read -r path; do
  [[ -e $path && ! -d $path ]] && left+=" $path"
done <"$work/files"
for folder in /usr/share/icons/hicolor/64x64/apps /usr/share/icons/hicolor/128x128/apps; do
  [[ -d $folder ]] && [[ -z $(ls -A "$folder") ]] && left+=" $folder(empty)"
done
[[ -z $left ]] || fail "left after dpkg -r:$left"
echo "package builds, installs, runs and removes cleanly"
