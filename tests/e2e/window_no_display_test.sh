#!/usr/bin/env bash
# Without a usable X display the program ends with exit code 1 and no window, before
# the game starts (so nothing of the game's runs while the process ends).
set -u
program="${SB_BUILD_DIR:?}/tests/show_page"
fail() { echo "FAIL: $*"; exit 1; }

run() {  # run the program with a time limit; prints its exit code
    timeout 20 "$@" > /dev/null 2>&1
    echo $?
}

code=$(run env -u DISPLAY "$program")
[ "$code" -eq 1 ] || fail "DISPLAY unset: exit code $code, expected 1"
code=$(run env DISPLAY=:987 "$program")
[ "$code" -eq 1 ] || fail "DISPLAY=:987 (no server): exit code $code, expected 1"
code=$(run env DISPLAY=nonsense "$program")
[ "$code" -eq 1 ] || fail "DISPLAY=nonsense: exit code $code, expected 1"
# freeglut's own option names the display too.
code=$(run "$program" -display :987)
[ "$code" -eq 1 ] || fail "-display :987: exit code $code, expected 1"
# The game itself, in a folder of its own: it never gets to open HIWINS.DAT. Under the
# thread checker a report would also change the exit code.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "${SB_BUILD_DIR}/spellbattle" "$folder/"
for i in 1 2 3; do
    timeout 20 env -u DISPLAY "$folder/spellbattle" > "$folder/output" 2>&1
    code=$?
    [ "$code" -eq 1 ] || fail "game, DISPLAY unset: exit code $code, expected 1: $(head -c 2000 "$folder/output")"
    [ ! -e "$folder/HIWINS.DAT" ] || fail "game, DISPLAY unset: the game ran (HIWINS.DAT created)"
    ! grep -q ThreadSanitizer "$folder/output" || fail "game, DISPLAY unset: $(head -c 2000 "$folder/output")"
done
echo "exit code 1 in every case"
