#!/usr/bin/env bash
# Measures the real program under a private Xvfb (no window manager) next to its peers
# (a bare freeglut window, xterm, dosbox) and prints medians of several runs, then the
# micro-benchmarks, a table of the programs side by side and one of figures against budgets:
#   start-up to the first picture in the window, next to the bare freeglut reference window;
#   the runtime's own start-up work before the window;
#   key press to changed pixels: the game at the spell menu (the first key after start-up
#   apart, and among the rest), xterm and dosbox at a prompt;
#   idle CPU and wake-ups per second (game at the spell menu and at the battle screen);
#   peak resident memory;
#   key press to changed pixels again with --record (side by side), and the recording's
#   write per key (replay_bench);
# a whole recorded game replayed headless, with and without --screens (bench/replay.py);
# then the same program in a pseudo-terminal (`spellbattle --terminal`, bench/terminal.py):
#   start-up to the first full menu, key to changed screen, bytes per key, idle CPU and
#   wake-ups, peak resident memory.
# xterm and dosbox are installed here when missing (apt-get); they are only measured, the
# game does not use them, and a peer that cannot be installed or started is left out.
# Usage: bench/run.sh [build-dir]   (default: build-bench, configured as Release)
# RUNS (default 15) sets the start-up runs, IDLE_RUNS (3) the sessions of each program for
# idle figures and memory, PRESSES (15) the timed key presses, FIRST_PRESS_RUNS (5) the
# extra sessions that time only the first key after start-up (each idle session times it
# too; the worst press includes them). TERMINAL_ONLY=1 builds only the game and measures
# only the terminal (no X server, no peers).
# Last, the web page in headless chromium (bench/web.py) next to a blank canvas page, xterm.js
# and js-dos in the same browser: the site is built with `cmake --preset web` (left out when
# emscripten is not installed); the npm peers go into BUILD/web-peers (npm install, only
# here). WEB_ONLY=1 measures only the web part.
# After it, the Windows build under wine (bench/windows.py) next to a bare WGL window under
# wine (bench/programs/bare_wgl_window.cpp): both built into BUILD/windows with the mingw-w64
# toolchain (Release), measured on an Xvfb of their own with openbox, in the wine prefix
# BUILD/wine-prefix (made once, kept); left out when mingw-w64, wine, openbox or xdotool is
# missing. WINDOWS_ONLY=1 measures only the Windows part.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-bench}
runs=${RUNS:-15}

web_part() {
  if ! command -v emcc >/dev/null; then
    echo "web: emscripten (emcc) is not installed: the web part is left out"
    return 0
  fi
  if ! command -v chromium >/dev/null; then
    echo "web: chromium is not installed: the web part is left out"
    return 0
  fi
  [[ -f build-web/CMakeCache.txt ]] || cmake --preset web >/dev/null
  cmake --build --preset web >/dev/null
  local peers=$build/web-peers
  mkdir -p "$peers"
  if [[ ! -d $peers/node_modules/@xterm/xterm || ! -d $peers/node_modules/js-dos ]]; then
    if command -v npm >/dev/null; then
      echo "web: installing @xterm/xterm and js-dos (npm) into $peers to measure them next to the game"
      npm install --prefix "$peers" --no-audit --no-fund '@xterm/xterm@^6' 'js-dos@^8' >/dev/null 2>&1 ||
        echo "web: npm install failed: a peer that is missing is left out"
    else
      echo "web: npm is not installed: the npm peers are left out"
    fi
  fi
  python3 "$root/bench/web.py" build-web/site "$peers" "$runs"
}

windows_part() {
  local tool
  for tool in x86_64-w64-mingw32-g++-posix wine wineserver openbox xdotool Xvfb; do
    if ! command -v $tool >/dev/null; then
      echo "windows: $tool is not installed (tools/install_deps.sh --windows): the Windows part is left out"
      return 0
    fi
  done
  local windows_build=$build/windows
  if [[ ! -f $windows_build/CMakeCache.txt ]]; then
    cmake -S . -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DSB_TESTS=OFF -DSB_BENCH=ON >/dev/null
  fi
  cmake --build "$windows_build" -j"$(nproc)" --target spellbattle bare_wgl_window >/dev/null
  python3 "$root/bench/windows.py" "$build" "$runs"
}

if [[ ${WINDOWS_ONLY:-0} == 1 ]]; then
  mkdir -p "$build"
  echo "bench/run.sh (Windows under wine only) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  windows_part
  exit 0
fi
if [[ ${WEB_ONLY:-0} == 1 ]]; then
  mkdir -p "$build"
  echo "bench/run.sh (web only) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  web_part
  exit 0
fi
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSB_TESTS=OFF -DSB_BENCH=ON >/dev/null
else
  cmake -S . -B "$build" -DSB_BENCH=ON >/dev/null
fi
if [[ ${TERMINAL_ONLY:-0} == 1 ]]; then
  cmake --build "$build" -j"$(nproc)" --target spellbattle >/dev/null
  echo "bench/run.sh (terminal only) on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  # Debian's python3-pyte is seen by the system interpreter.
  exec /usr/bin/python3 "$root/bench/terminal.py" "$build" "$runs"
fi
cmake --build "$build" -j"$(nproc)" >/dev/null
for peer in xterm dosbox; do
  command -v "$peer" >/dev/null && continue
  as_root=()
  [[ $(id -u) -eq 0 ]] || as_root=(sudo -n)
  echo "installing $peer (apt-get) to measure it next to the game"
  if ! DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "$peer" >/dev/null 2>&1; then
    "${as_root[@]}" apt-get update >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "$peer" >/dev/null 2>&1 ||
      echo "could not install $peer: it is left out"
  fi
done
display=""
for n in $(seq 150 199); do
  [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]] && { display=":$n"; break; }
done
[[ -n $display ]] || { echo "no free X display number in 150-199" >&2; exit 1; }
# -br: a black root, so a window shows nothing but black until it draws its first picture.
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -br >/dev/null 2>&1 &
xvfb=$!
export XVFB_PID=$xvfb
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
export DISPLAY=$display
echo "bench/run.sh on $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'),"\
     "Mesa $(dpkg-query -W -f='${Version}' libgl1-mesa-dri 2>/dev/null || echo '?') under Xvfb $display"
python3 "$root/bench/measure.py" "$build" "$runs"
echo
python3 "$root/bench/replay.py" "$build" "$runs"
echo
/usr/bin/python3 "$root/bench/terminal.py" "$build" "$runs"
echo
web_part
echo
windows_part
