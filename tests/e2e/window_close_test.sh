#!/usr/bin/env bash
# A close request from the window manager ends the program through the stop sequence:
# exit code 0, a few frame passes later.
set -u
program="${SB_BUILD_DIR:?}/tests/show_page"
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$program" &
pid=$!
win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Untitled$' | head -1)
[ -n "$win" ] || fail "no window titled Untitled"
sleep 0.5  # let the window manager take the window

wmctrl -i -c "$win" || fail "wmctrl could not send the close request"
# The stop sequence runs at the next frame pass (about 16 ms) and waits for the game
# thread to park; allow generous time on a loaded machine.
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill -0 "$pid" 2>/dev/null && fail "still running 5 s after the close request"
wait "$pid"
code=$?
pid=""
[ "$code" -eq 0 ] || fail "exit code $code, expected 0"
echo "closed with exit code 0"
