#!/usr/bin/env bash
# The Debian package: cpack builds it with the library dependencies the binary needs and
# the files Debian's policy asks for (a compressed manual page, copyright and changelog),
# lintian finds no error in it, dpkg installs it (the program runs from /usr/bin) and
# removes it without leftovers. package_chroot_test.sh installs it on a minimal Debian.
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
grep -q libncurses <<<"$depends" && fail "Depends names libncurses: $depends"
version=$(dpkg-deb -f "$deb" Version)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/spellbattle ./usr/share/applications/spellbattle.desktop ./usr/share/man/man6/spellbattle.6.gz \
         ./usr/share/icons/hicolor/64x64/apps/spellbattle.png ./usr/share/doc/spellbattle/copyright \
         ./usr/share/doc/spellbattle/changelog.gz "./usr/games/spellbattle -> ../bin/spellbattle"; do
  grep -q " $f\$" <<<"$contents" || fail "package lacks $f"
done
grep -q '/usr/share/man/.*[0-9]$' <<<"$contents" && fail "an uncompressed manual page: $contents"

# The compressed files as Debian's policy asks (gzip -9n): the header holds no file name
# (flag bit 3) and no time (bytes 4-7), and says "maximum compression" (byte 8 = 2).
dpkg-deb -x "$deb" "$work/tree"
for gz in usr/share/man/man6/spellbattle.6.gz usr/share/doc/spellbattle/changelog.gz; do
  gzip -t "$work/tree/$gz" || fail "$gz is not a whole gzip file"
  read -r -a header < <(od -An -tu1 -N9 "$work/tree/$gz")
  ((header[3] & 8)) && fail "$gz keeps a file name"
  ((header[4] + header[5] + header[6] + header[7])) && fail "$gz keeps a time stamp"
  ((header[8] == 2)) || fail "$gz is not compressed with -9 (XFL ${header[8]})"
done
zcat "$work/tree/usr/share/man/man6/spellbattle.6.gz" | head -1 | grep -q "^\.TH SPELLBATTLE 6 .*\"spellbattle $version\"" ||
  fail "the manual page's title line lacks the version: $(zcat "$work/tree/usr/share/man/man6/spellbattle.6.gz" | head -1)"
# The copyright file in the machine-readable format, with a stanza for every file.
copyright=$work/tree/usr/share/doc/spellbattle/copyright
[[ $(head -1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
  fail "copyright: first line $(head -1 "$copyright")"
for field in "Files: \*" "Copyright: " "License: "; do
  grep -q "^$field" "$copyright" || fail "copyright lacks $field"
done
# The changelog in Debian's format, its newest entry for this version.
zcat "$work/tree/usr/share/doc/spellbattle/changelog.gz" >"$work/changelog"
changed=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1) || fail "changelog: $changed"
[[ $changed == "$version" ]] || fail "the changelog's newest entry is $changed, the package $version"

# The terminal needs terminfo only: the program links libtinfo, not libncurses (the
# screen library) nor libform.
needed=$(objdump -p "$work/tree/usr/bin/spellbattle" | awk '$1 == "NEEDED" {print $2}')
grep -qx 'libtinfo\.so\.6' <<<"$needed" || fail "the program does not link libtinfo: $needed"
for lib in libncurses libncursesw libform libformw libpanel libmenu; do
  grep -q "^$lib\.so" <<<"$needed" && fail "the program links $lib: $(tr '\n' ' ' <<<"$needed")"
done

# lintian: no error (warnings and notes are printed).
# (Its notice about running as root goes to standard error with the rest of its own talk.)
lintian --fail-on error "$deb" >"$work/lintian.log" 2>"$work/lintian.err" ||
  fail "lintian: $(cat "$work/lintian.log" "$work/lintian.err")"
sed 's/^/lintian: /' "$work/lintian.log"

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
