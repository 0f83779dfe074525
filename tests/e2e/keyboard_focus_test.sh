#!/usr/bin/env bash
# Alt+Tab and back: keys that go up while another window has the focus do not stay held,
# and keys still held on coming back count as held.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/keyboard_lib.sh"

xcalc -title other_window &
other_pid=$!
# A failing step must not leave Alt held on the server for the tests after this one.
trap 'xdotool keyup alt || true; kill "$other_pid" 2>/dev/null || true; if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
other=$(dialog_named '^other_window$') || fail "no second window"

# to_other / back_home : move the keyboard focus as a window manager does it
focus_on() {
  xdotool windowactivate --sync "$1"
  wait_for sh -c '[ "$(xdotool getwindowfocus)" = "$1" ]' focus_on "$1" || fail "window $1 did not take the focus"
}
to_other() { focus_on "$other"; }
back_home() { focus_on "$win"; }
alt_bit_is() { flag_bit_is 1 3 "$1"; }

start_echo
# Alt goes down here and up in the other window.
xdotool keydown alt
wait_for alt_bit_is 1 || fail "Alt down did not reach the flags"
to_other
xdotool keyup alt
back_home
wait_for alt_bit_is 0 || fail "Alt released in another window still held: flags $(last_flags 1)"
xdotool key a
wait_for keys_reach 1 || fail "a not read"
sleep 0.2
[[ $(keys_seen) == "97" ]] || fail "after Alt+Tab and back, a read as '$(keys_seen)'"

# Alt goes down here, stays down while away and on coming back: Alt+a.
xdotool keydown alt
wait_for alt_bit_is 1 || fail "Alt down did not reach the flags"
to_other
back_home
sleep 0.3
alt_bit_is 1 || fail "Alt held on coming back is not in the flags: $(last_flags 1)"
xdotool key a
xdotool keyup alt
wait_for keys_reach 2 || fail "Alt+a not read"
[[ $(keys_seen) == "97|0 30" ]] || fail "keys: '$(keys_seen)'"
wait_for alt_bit_is 0 || fail "Alt release not in the flags"
stop_echo
echo "keyboard focus: ok"
