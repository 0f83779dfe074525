#!/usr/bin/env bash
# Ways out of the program while a dialog is open: each one ends the dialog, so no
# process of the program's session is left. The dialogs go to the display the window
# uses (-display), and a SIGCHLD ignored by whoever started the program does not turn
# the answer No into Yes.
source "$(dirname "$0")/lib.sh"
exit_probe=$SB_BUILD_DIR/tests/exit_probe
error_probe=$SB_BUILD_DIR/tests/error_probe
work=$(mktemp -d)
pid=""
other_pid=""
cleanup() {
  if [[ -n $pid ]]; then pkill -KILL -s "$pid" 2>/dev/null || true; fi
  if [[ -n $other_pid ]]; then kill "$other_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

# A second X server, without GLX: no window can be had there, dialogs could.
for n in $(seq 240 299); do [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] || break; done
other=:$n
Xvfb "$other" -screen 0 640x480x24 -nolisten tcp -extension GLX >/dev/null 2>&1 &
other_pid=$!
wait_for test -S "/tmp/.X11-unix/X$n" || fail "no second X server"

# start COMMAND... : runs it in a session of its own (session id = $pid)
start() {
  : >"$work/log"
  rm -f "$work/trigger"
  set +e
  setsid env SB_LOG="$work/log" SB_TRIGGER="$work/trigger" "$@" &
  pid=$!
  set -e
}

# 1. No window can be had: exit code 1 before the game starts, nothing left behind.
start env DISPLAY="$other" "$error_probe"
await_exit $pid 20 || true
[[ $code == 1 ]] || fail "no GLX: exit $code"
! grep -q started "$work/log" || fail "no GLX: the game started"
no_leftovers $pid || fail "no GLX: $(pgrep -a -s $pid)"

# 2. An immediate error on another thread while the game's error dialog is open.
start env SB_PROBE=immediate "$exit_probe"
dialog_named '^Unhandled Error #70$' >/dev/null || fail "no error dialog"
touch "$work/trigger"
d=$(dialog_named '^Critical Error #1$') || fail "no critical dialog"
answer "$d" Return || fail "critical dialog stayed open"
await_exit $pid 10 || true
[[ $code == 0 ]] || fail "immediate error: exit $code"
no_leftovers $pid || fail "immediate error: $(pgrep -a -s $pid)"

# 3. The window closed while an alert is open.
start env SB_PROBE=alert "$exit_probe"
dialog_named '^Alert$' >/dev/null || fail "no alert"
w=$(window_of $pid) || fail "no window"
close_window "$w" || fail "window not managed"
await_exit $pid 10 || true
[[ $code == 0 ]] || fail "close with an alert open: exit $code"
no_leftovers $pid || fail "close with an alert open: $(pgrep -a -s $pid)"

# 4. -display names the display; the dialog is shown there and No ends the program,
# whether DISPLAY is unset or names another server. 5. The same with SIGCHLD ignored
# by the starter (an ignored disposition survives exec).
cat >"$work/ignoring_sigchld" <<'PY'
#!/usr/bin/env python3
import os, signal, sys
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
os.execv(sys.argv[1], sys.argv[1:])
PY
chmod +x "$work/ignoring_sigchld"

# no_ends LABEL COMMAND... : the error dialog appears here; No ends the program
no_ends() {
  local label=$1 d
  shift
  start "$@"
  d=$(dialog_named '^Unhandled Error #70$') || fail "$label: no dialog"
  answer "$d" Escape || fail "$label: dialog stayed open"
  await_exit $pid 10 || true
  [[ $code == 0 ]] || fail "$label: exit after No: $code"
  ! grep -q continued "$work/log" || fail "$label: No continued"
  no_leftovers $pid || fail "$label: $(pgrep -a -s $pid)"
}
no_ends "DISPLAY unset" env -u DISPLAY "$error_probe" -display "$DISPLAY"
no_ends "DISPLAY elsewhere" env DISPLAY="$other" "$error_probe" -display "$DISPLAY"
no_ends "SIGCHLD ignored" "$work/ignoring_sigchld" "$error_probe"
echo "exit dialogs: ok"
