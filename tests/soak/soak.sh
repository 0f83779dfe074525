#!/usr/bin/env bash
# Soak test of the real game: random keys for DURATION_SECONDS (default 600), restarting
# the game whenever it ends; see soak.py for the checks. Uses $DISPLAY when it is set
# (a window manager must run there for close requests), otherwise starts its own Xvfb
# and openbox on a free display number.
#   SOAK_BINARY  the game to run (default $SB_BUILD_DIR/spellbattle, else build/spellbattle)
#   SOAK_SEED    seed of the random keys (default: the clock; printed in the summary)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
duration=${1:-600}
[[ $duration =~ ^[0-9]+$ ]] || { echo "usage: soak.sh [DURATION_SECONDS]"; exit 2; }
export SOAK_BINARY=${SOAK_BINARY:-${SB_BUILD_DIR:-$root/build}/spellbattle}
[[ -x $SOAK_BINARY ]] || { echo "soak: no game binary at $SOAK_BINARY"; exit 2; }

xvfb_pid="" wm_pid=""
cleanup() {
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [[ -z ${DISPLAY:-} ]]; then
  display=""
  for n in $(seq 150 199); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
  done
  [[ -n $display ]] || { echo "soak: no free X display number"; exit 1; }
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
  [[ -e /tmp/.X11-unix/X${display#:} ]] || { echo "soak: Xvfb did not start on $display"; exit 1; }
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm_pid=$!
  export DISPLAY=$display
  sleep 0.5
fi

python3 "$here/soak.py" "$duration"
