#!/usr/bin/env bash
# Measures the whole program under a private Xvfb and prints medians of several runs:
#   start-up: process start to the game thread's first statement, and the runtime's own
#             start-up work before the window;
#   idle CPU: the whole process over 10 s while its routine waits in a key loop.
# Usage: bench/run.sh [build-dir]   (default: build-bench, configured as Release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-bench}
runs=${RUNS:-7}
if [[ ! -x $build/bench/startup_probe ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSB_TESTS=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
display=""
for n in $(seq 150 199); do
  [[ ! -e /tmp/.X11-unix/X$n ]] && { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display
python3 "$root/bench/measure.py" "$build" "$runs"
