#!/usr/bin/env bash
# The error dialog as a real desktop dialog: Yes continues, No ends with 0, and a close
# request while it is open waits for the answer.
source "$(dirname "$0")/lib.sh"
probe=$SB_BUILD_DIR/tests/error_probe
work=$(mktemp -d)
# Each run is its own process group, so a failure also takes its open dialog along.
pid=""
cleanup() {
  if [[ -n $pid ]]; then kill -- -"$pid" 2>/dev/null || true; fi
  rm -rf "$work"
  return 0
}
trap cleanup EXIT

start() {
  : >"$work/log"
  set +e
  SB_LOG=$work/log setsid "$probe" &
  pid=$!
  set -e
}

# 1. Yes (Return) continues with the next statement.
start
d=$(dialog_named '^Unhandled Error #70$') || fail "no dialog"
answer "$d" Return || fail "dialog stayed open"
wait_for grep -q continued "$work/log" || fail "Yes did not continue"
w=$(window_of $pid) || fail "no window"
close_window "$w" || fail "window not managed"
await_exit $pid 10 || true
[[ $code == 0 ]] || fail "exit after close: $code"

# 2. No (Escape) ends the program with exit code 0, without continuing.
start
d=$(dialog_named '^Unhandled Error #70$') || fail "no dialog"
answer "$d" Escape || fail "dialog stayed open"
await_exit $pid 10 || true
[[ $code == 0 ]] || fail "exit after No: $code"
! grep -q continued "$work/log" || fail "No continued"

# 3. A close request while the dialog is open waits for the answer.
start
d=$(dialog_named '^Unhandled Error #70$') || fail "no dialog"
w=$(window_of $pid) || fail "no window"
close_window "$w" || fail "window not managed"
sleep 1
kill -0 $pid 2>/dev/null || fail "process ended while the dialog was open"
answer "$d" Return || fail "dialog stayed open"
await_exit $pid 10 || true
[[ $code == 0 ]] || fail "exit after answering: $code"
echo "dialog: ok"
