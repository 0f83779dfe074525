# Helpers for the keyboard end-to-end scripts (sourced after lib.sh): run key_echo with
# a log file and read back what its routine saw.
key_echo=$SB_BUILD_DIR/tests/key_echo
work=$(mktemp -d)
pid=""
trap 'if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; fi; release_keys; rm -rf "$work"' EXIT

# start_echo [VAR=VALUE...] : start key_echo, wait for its routine and focus its window
start_echo() {
  : >"$work/log"
  env SB_KEY_LOG="$work/log" "$@" "$key_echo" &
  pid=$!
  wait_for grep -q '^ready' "$work/log" || fail "key_echo did not start"
  win=$(window_of "$pid") || fail "no window"
  xdotool windowactivate --sync "$win"
}

# keys_seen : the "key" lines so far, joined with "|"
keys_seen() { grep '^key ' "$work/log" | sed 's/^key //' | paste -sd'|' || true; }
key_count() { grep -c '^key ' "$work/log" || true; }
alive_count() { grep -c '^alive ' "$work/log" || true; }
# last_flags N : byte N (1 or 2) of the newest keyboard_flags line
last_flags() { grep '^flags ' "$work/log" | tail -1 | awk -v n="$1" '{print $(n + 1)}'; }
flag_bit_is() { (( ($(last_flags "$1") >> $2 & 1) == $3 )); }
keys_reach() { (( $(key_count) >= $1 )); }
alive_above() { (( $(alive_count) > $1 )); }

# ended_with CODE WHAT : wait up to 10 s for key_echo to end, and expect exit code CODE
# (waited for in this shell: a child cannot be waited for from a command substitution)
ended_with() {
  local i status
  for i in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2>/dev/null && fail "$2: still running"
  set +e
  wait "$pid"
  status=$?
  set -e
  pid=""
  [[ $status == "$1" ]] || fail "$2: exit code $status"
}

# stop_echo : close the window and expect exit code 0
stop_echo() {
  close_window "$win" || fail "close: window not managed"
  ended_with 0 "close"
}
