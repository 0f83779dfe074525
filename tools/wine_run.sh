#!/usr/bin/env bash
# Runs a Windows program of the cross build under wine: CMake's CMAKE_CROSSCOMPILING_EMULATOR
# for the tests and for GoogleTest's discovery. A private prefix (SB_WINEPREFIX, default
# /tmp/spellbattle-wine-<uid>), made on first use; no debug channels and no prompts to
# install Mono or Gecko. The wine server is kept up for a minute after the last program
# (a program then starts in about 0.2 s instead of 2), and `wineserver -k` with the same
# prefix ends it at once. Console output comes with CRLF line ends: the CRs are removed,
# so that CTest reads the test names as they are. The program's exit code is kept.
# The output goes through files, not pipes: wine's own helper processes (services,
# devices) inherit the program's descriptors and outlive it, and a pipe they hold open
# would keep CTest waiting for its end.
set -uo pipefail
export WINEPREFIX=${SB_WINEPREFIX:-${TMPDIR:-/tmp}/spellbattle-wine-$(id -u)}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Windows programs of the tests have no window: no X display is needed, and none is used.
unset DISPLAY

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      # A message about syswow64\rundll32.exe is harmless: no 32-bit wine is installed.
      wineboot -i >/dev/null 2>&1
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Keep the server: a second one on the same prefix only finds the first and leaves.
wineserver -p60 </dev/null >/dev/null 2>&1 || true

scratch=$(mktemp -d "${TMPDIR:-/tmp}/sb-wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
wine "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
code=$?
tr -d '\r' <"$scratch/out"
tr -d '\r' <"$scratch/err" >&2
exit $code
