#!/usr/bin/env bash
# Keys typed through the X server reach the routine's read_key with the right bytes;
# wait_key ends on a new press; Caps Lock, Num Lock and insert mode reach keyboard_flags.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/keyboard_lib.sh"

start_echo
xdotool key a shift+a ctrl+a alt+a Return ctrl+Return F1 shift+F1 Delete Insert BackSpace Escape ctrl+m Up \
  shift+Tab
expected="97|65|1|0 30|13|10|0 59|0 84|0 83|0 82|8|27|13|0 72|0 15"
wait_for keys_reach 15 || fail "keys: got '$(keys_seen)', expected '$expected'"
sleep 0.2
[[ $(keys_seen) == "$expected" ]] || fail "keys: got '$(keys_seen)', expected '$expected'"
flag_bit_is 1 7 1 || fail "Insert did not turn insert mode on: flags $(last_flags 1)"

# A held key repeats: several entries from one press.
before=$(key_count)
xdotool keydown q
sleep 1
xdotool keyup q
sleep 0.2
(( $(key_count) - before >= 3 )) || fail "holding q gave $(( $(key_count) - before )) entries"

# Lock keys turning on and off show in byte 1 (bit 6 Caps Lock, bit 5 Num Lock).
for lock in "Caps_Lock 6" "Num_Lock 5"; do
  set -- $lock
  initial=$(( $(last_flags 1) >> $2 & 1 ))
  xdotool key "$1"
  wait_for flag_bit_is 1 "$2" $(( 1 - initial )) || fail "$1 did not reach the flags"
  xdotool key "$1"
  wait_for flag_bit_is 1 "$2" "$initial" || fail "$1 back did not reach the flags"
done

# Shift held shows in byte 1 bit 1 (left Shift).
xdotool keydown Shift_L
wait_for flag_bit_is 1 1 1 || fail "left Shift not in the flags"
xdotool keyup Shift_L
wait_for flag_bit_is 1 1 0 || fail "left Shift release not in the flags"
stop_echo

# wait_key: a Shift press ends it without queueing anything; a key ends it and is the
# next key read.
start_echo SB_KEY_WAIT_FIRST=1
sleep 0.3
! grep -q '^waited' "$work/log" || fail "wait_key returned without a key"
xdotool key shift
wait_for grep -q '^waited' "$work/log" || fail "Shift did not end wait_key"
xdotool key x
wait_for keys_reach 1 || fail "x after the wait not read"
[[ $(keys_seen) == "120" ]] || fail "after the wait: '$(keys_seen)'"
stop_echo

start_echo SB_KEY_WAIT_FIRST=1
xdotool key z
wait_for keys_reach 1 || fail "the key that ended the wait was not read"
[[ $(grep -E '^(waited|key)' "$work/log" | paste -sd'|') == "waited|key 122" ]] || fail "order: $(cat "$work/log")"
stop_echo
echo "keyboard typing: ok"
