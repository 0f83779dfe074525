#!/usr/bin/env bash
# The game's command line: --help and --version answer on standard output with exit
# code 0, a wrong option is named on standard error with exit code 2 before anything
# starts, and with neither a display nor a terminal one line says why (exit code 1).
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

run
[ "$code" -eq 1 ] || fail "no display, no terminal: exit code $code, expected 1"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "no display, no terminal: not one line: $err"
grep -q 'no X display' "$work/err" || fail "no display, no terminal: does not say why: $err"
echo "help, version, wrong options and the no-display line as expected"
