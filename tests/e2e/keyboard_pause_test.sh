#!/usr/bin/env bash
# Pause stalls the routine at its next statement until the next key, which only resumes;
# neither key is queued. The same during wait_key.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/keyboard_lib.sh"

start_echo
xdotool key a
wait_for keys_reach 1 || fail "a not read"
xdotool key Pause
sleep 0.3
stalled_at=$(alive_count)
sleep 0.6
(( $(alive_count) == stalled_at )) || fail "routine kept running during the pause"
xdotool key b
wait_for alive_above "$stalled_at" || fail "the key did not end the pause"
xdotool key c
wait_for keys_reach 2 || fail "c not read"
sleep 0.2
[[ $(keys_seen) == "97|99" ]] || fail "keys: '$(keys_seen)' (Pause or the resuming key was queued)"
stop_echo

start_echo SB_KEY_WAIT_FIRST=1
xdotool key Pause
sleep 0.6
! grep -q '^waited' "$work/log" || fail "wait_key returned during the pause"
xdotool key d
wait_for grep -q '^waited' "$work/log" || fail "the key did not end the paused wait"
xdotool key e
wait_for keys_reach 1 || fail "e not read"
sleep 0.2
[[ $(keys_seen) == "101" ]] || fail "keys: '$(keys_seen)'"
stop_echo
echo "keyboard pause: ok"
