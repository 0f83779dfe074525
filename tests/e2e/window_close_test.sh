#!/usr/bin/env bash
# A close request from the window manager ends the program through the stop sequence:
# exit code 0, a few frame passes later.
source "$(dirname "$0")/lib.sh"
program="$SB_BUILD_DIR/tests/show_page"
pid=""
cleanup() { [[ -n $pid ]] && kill "$pid" 2>/dev/null; return 0; }
trap cleanup EXIT

"$program" &
pid=$!
win=$(window_of "$pid") || fail "no window titled Untitled"

close_window "$win" || fail "the window manager did not take the window, or wmctrl failed"
# The stop sequence runs at the next frame pass (about 16 ms) and waits for the game
# thread to park; allow generous time on a loaded machine.
await_exit "$pid" 5 || fail "still running 5 s after the close request"
pid=""
[[ $code == 0 ]] || fail "exit code $code, expected 0"
echo "closed with exit code 0"
