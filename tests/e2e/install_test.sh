#!/usr/bin/env bash
# cmake --install into a prefix owned by root: the program, menu entry, icons and manual
# page are there and valid, and the installed program, played by an unprivileged user,
# keeps its record in that user's data folder (install_e2e.py); installed into a user's
# own ~/.local (a writable bin/), the record is in ~/.local/share/spellbattle/ too, with
# HOME set and with HOME unset.
source "$(dirname "$0")/lib.sh"
: "${SB_SOURCE_DIR:?}"
user=nobody
prefix=$(mktemp -d)
home=$(mktemp -d)
workdir=$(mktemp -d)
allowed=""
cleanup() {
  [[ -n $allowed ]] && xhost "-si:localuser:$user" >/dev/null 2>&1
  rm -rf "$prefix" "$home" "$workdir"
  return 0
}
trap cleanup EXIT

chmod 755 "$prefix"
cmake --install "$SB_BUILD_DIR" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in bin/spellbattle share/applications/spellbattle.desktop share/man/man6/spellbattle.6.gz \
         share/icons/hicolor/64x64/apps/spellbattle.png share/icons/hicolor/128x128/apps/spellbattle.png \
         share/doc/spellbattle/copyright share/doc/spellbattle/changelog.gz; do
  [[ -s $prefix/$f ]] || fail "not installed: $f"
done
[[ -x $prefix/bin/spellbattle ]] || fail "bin/spellbattle is not executable"
desktop-file-validate "$prefix/share/applications/spellbattle.desktop" || fail "desktop entry invalid"
file "$prefix/share/icons/hicolor/64x64/apps/spellbattle.png" | grep -q 'PNG image data, 64 x 64' ||
  fail "the 64x64 icon is not a 64x64 PNG"
# The manual page renders without a warning and covers what it must.
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/spellbattle.6.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "manual page warnings: $warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$prefix/share/man/man6/spellbattle.6.gz" 2>/dev/null | col -b)
for word in KEYS OPTIONS FILES "EXIT STATUS" --terminal --scale HIWINS.DAT XDG_DATA_HOME; do
  grep -q -- "$word" <<<"$page" || fail "manual page lacks $word"
done
[[ $("$prefix/bin/spellbattle" --version) == "spellbattle "* ]] || fail "installed --version"

# The player: its own home and data folder, a start folder of its own, and the X server
# open to it.
chown "$user" "$home" "$workdir"
chmod 755 "$home" "$workdir"
xhost "+si:localuser:$user" >/dev/null || fail "xhost cannot admit $user"
allowed=1
python3 "$(dirname "$0")/install_e2e.py" system "$prefix" "$home" "$workdir" "$user"

# The README's own `cmake --install ... --prefix ~/.local`: the player's home holds the
# installation, so its bin/ is writable; the record must still go to the data folder.
local_home=$(mktemp -d)
cleanup_local() { rm -rf "$local_home"; cleanup; }
trap cleanup_local EXIT
cmake --install "$SB_BUILD_DIR" --prefix "$local_home/.local" >/dev/null || fail "cmake --install to ~/.local failed"
[[ -f $local_home/.local/share/spellbattle/installed ]] || fail "no install marker in ~/.local/share/spellbattle"
chown -R "$user" "$local_home"
chmod 755 "$local_home"
python3 "$(dirname "$0")/install_e2e.py" local "$local_home" "$workdir" "$user"
