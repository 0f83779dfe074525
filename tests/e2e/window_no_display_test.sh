#!/usr/bin/env bash
# Without a usable X display the program ends with exit code 1 and no window.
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
echo "exit code 1 in every case"
