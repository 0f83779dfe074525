#!/usr/bin/env bash
# The game's command line: --help and --version answer on standard output with exit
# code 0, a wrong option (freeglut's -display or -geometry without a value too) is named
# on standard error with exit code 2 before anything starts, the last of two -display
# holds, and with neither a display nor a terminal (none at all, or one that never
# answers) one line says why (exit code 1).
set -u
program="${SB_BUILD_DIR:?}/spellbattle"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# run ARGS... : sets code, out (standard output) and err (standard error); no terminal, no display
run() {
    timeout 20 env -u DISPLAY "$program" "$@" < /dev/null > "$work/out" 2> "$work/err"
    code=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}

run --help
[ "$code" -eq 0 ] || fail "--help: exit code $code"
grep -q '^Usage: spellbattle' "$work/out" || fail "--help: no usage line: $out"
for option in --terminal --scale -display -geometry --version; do
    grep -q -- "$option" "$work/out" || fail "--help does not mention $option"
done
[ -z "$err" ] || fail "--help wrote to standard error: $err"

run --version
[ "$code" -eq 0 ] || fail "--version: exit code $code"
echo "$out" | grep -Eq '^spellbattle [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version printed: $out"

for wrong in --bogus -q "--scale 9" "--scale"; do
    # shellcheck disable=SC2086
    run $wrong
    [ "$code" -eq 2 ] || fail "$wrong: exit code $code, expected 2"
    [ -z "$out" ] || fail "$wrong: wrote to standard output: $out"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$wrong: not one line on standard error: $err"
    grep -q -- "'${wrong%% *}'" "$work/err" || fail "$wrong: the option is not named: $err"
done

# freeglut's options are not wrong options: here they reach the display check (exit 1).
run -display :987 -geometry 100x100+0+0 -iconic
[ "$code" -eq 1 ] || fail "freeglut options: exit code $code, expected 1: $err"

# The game in a folder of its own, with the test's X server: ARGS... ; sets code and err,
# and fails when HIWINS.DAT was made (the game thread started).
run_copy() {
    local folder="$work/copy"
    rm -rf "$folder" && mkdir "$folder" && cp "$program" "$folder/"
    timeout 20 "$folder/spellbattle" "$@" < /dev/null > "$work/out" 2> "$work/err"
    code=$?
    err=$(cat "$work/err")
    [ ! -e "$folder/HIWINS.DAT" ] || fail "$*: the game started (HIWINS.DAT made): $err"
}
: "${DISPLAY:?the test X server}"

# freeglut's options without their value: a usage error before anything starts (freeglut
# would print its own message and end the process after the game has started).
for wrong in "-display" "-geometry" "-geometry +0+0 -display" "-display $DISPLAY -geometry" "--terminal -display"; do
    # shellcheck disable=SC2086
    run_copy $wrong
    [ "$code" -eq 2 ] || fail "$wrong: exit code $code, expected 2: $err"
    [ "$(wc -l < "$work/err")" -eq 1 ] || fail "$wrong: not one line on standard error: $err"
    grep -q -- "'${wrong##* }'" "$work/err" || fail "$wrong: the option is not named: $err"
done

# Two -display: the last one holds, for the display check as for the window.
run_copy -display "$DISPLAY" -display :987
[ "$code" -eq 1 ] || fail "-display $DISPLAY -display :987: exit code $code, expected 1: $err"
grep -q 'no X display' "$work/err" || fail "-display $DISPLAY -display :987: $err"
folder="$work/window"
mkdir "$folder" && cp "$program" "$folder/"
"$folder/spellbattle" -display :987 -display "$DISPLAY" < /dev/null > /dev/null 2> "$work/err" &
pid=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --pid "$pid" --name '^Untitled$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ -n "$window" ] || fail "-display :987 -display $DISPLAY: no window on $DISPLAY: $(cat "$work/err")"

# A display that accepts the connection and never answers (a dead SSH X forwarding),
# without a terminal: the check gives up on it and says so; it hung for ever before.
port_file="$work/port"
/usr/bin/python3 - "$port_file" <<'PY' &
import socket, sys, time
listener = socket.socket()
for number in range(100, 200):
    try:
        listener.bind(("127.0.0.1", 6000 + number))
        break
    except OSError:
        pass
listener.listen(8)
open(sys.argv[1], "w").write(str(number))
kept = []
listener.settimeout(60)
try:
    while True:
        kept.append(listener.accept()[0])
except OSError:
    pass
PY
server=$!
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
[ -s "$port_file" ] || fail "the silent X server did not start"
DISPLAY=127.0.0.1:$(cat "$port_file") run_copy
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
[ "$code" -eq 1 ] || fail "silent display, no terminal: exit code $code, expected 1: $err"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "silent display, no terminal: not one line: $err"
grep -q 'did not answer' "$work/err" || fail "silent display, no terminal: does not say why: $err"

run
[ "$code" -eq 1 ] || fail "no display, no terminal: exit code $code, expected 1"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "no display, no terminal: not one line: $err"
grep -q 'no X display' "$work/err" || fail "no display, no terminal: does not say why: $err"
echo "help, version, wrong options, -display and -geometry, and the no-display lines as expected"
