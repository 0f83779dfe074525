#!/usr/bin/env bash
# Ctrl+Break and Alt+F4 end the program with exit code 0; F4 alone does not.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/keyboard_lib.sh"

start_echo
xdotool key ctrl+Pause
ended_with 0 "Ctrl+Break"

# Sent to the window itself, so the window manager's own Alt+F4 binding cannot take it.
start_echo
xdotool key F4
wait_for keys_reach 1 || fail "F4 not read"
kill -0 "$pid" || fail "F4 alone ended the program"
# The program may end, and its window go, before xdotool has sent the releases (xdotool
# then dies of BadWindow): release them here, as a key left down keeps the window
# manager's keyboard grab and no later key would reach any window.
xdotool key --window "$win" alt+F4 2>/dev/null || true
release_keys
ended_with 0 "Alt+F4"

# Typed normally (the window manager may close the window first; either way exit 0).
start_echo
xdotool key alt+F4
ended_with 0 "typed Alt+F4"
echo "keyboard stop: ok"
