# Shared helpers for the end-to-end scripts (sourced). Needs DISPLAY, SB_BUILD_DIR.
set -euo pipefail
: "${SB_BUILD_DIR:?}" "${DISPLAY:?}"

# wait_for CMD... : retry a command for up to 10 s
wait_for() {
  local i
  for i in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}

# window_of PID : the id of the process's "Untitled" window
window_of() {
  local pid=$1 w i
  for i in $(seq 200); do
    w=$(xdotool search --pid "$pid" --name '^Untitled$' 2>/dev/null | head -1) && [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# wait_managed WINDOW : waits (up to 10 s) until the window manager has taken the window
# on, as a user sees it framed. A manager ignores a close request for a window it has not
# managed yet, and a window created while an error dialog is open may be only
# milliseconds old when a script gets to it. Without a manager there is nothing to wait for.
wait_managed() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || return 0
  wait_for sh -c "xprop -id '$1' WM_STATE 2>/dev/null | grep -q 'window state: Normal'"
}

# close_window WINDOW : the window manager's close request, once it manages the window
close_window() {
  wait_managed "$1" || return 1
  wmctrl -i -c "$1"
}

# dialog_named TITLE-REGEX : the id of a dialog window with that title
dialog_named() {
  local w i
  for i in $(seq 200); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -1) && [[ -n $w ]] && { echo "$w"; return 0; }
    sleep 0.05
  done
  return 1
}

# await_exit PID TIMEOUT_S : waits for the background job PID (a child of this shell,
# so not from a subshell) and sets $code to its exit code, or "timeout"
await_exit() {
  local pid=$1 t=${2:-10} i
  code=timeout
  for i in $(seq $((t * 20))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      set +e; wait "$pid"; code=$?; set -e
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# answer DIALOG KEY : press KEY in the dialog until it has gone (a dialog that has just
# appeared may not take keys yet when the machine is slow, e.g. under a sanitizer)
answer() {
  local d=$1 key=$2 i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool getwindowname "$d" >/dev/null 2>&1 || return 0
    if xdotool windowactivate --sync "$d" >/dev/null 2>&1 && [[ $(xdotool getactivewindow) == "$d" ]]; then
      xdotool key "$key"
    fi
    for _ in $(seq 50); do xdotool getwindowname "$d" >/dev/null 2>&1 || return 0; sleep 0.05; done
  done
  return 1
}

# no_leftovers SID : no process of the session SID is left (waits up to 2 s for them to go)
no_leftovers() {
  local i
  for i in $(seq 40); do pgrep -s "$1" >/dev/null || return 0; sleep 0.05; done
  return 1
}

# release_keys : lets go of every key a script may hold down (the server keeps a key down
# for ever when xdotool dies between press and release; the window manager then keeps
# the keyboard grabbed and no later key reaches any window)
release_keys() {
  xdotool keyup Alt_L Alt_R Control_L Control_R Shift_L Shift_R Super_L F4 Pause Return q 2>/dev/null || true
}

fail() { echo "FAIL: $*"; exit 1; }
