#!/usr/bin/env bash
# Installs build and test packages, builds, and runs every test: unit, headless
# integration and end-to-end under a private Xvfb with a window manager; then the
# browser page, built with emscripten and played in headless chromium (SB_WEB=0 skips it); the
# sanitizer builds (AddressSanitizer+UBSan for the whole suite, ThreadSanitizer for
# the whole suite again) and brief runs of the fuzz targets. SB_QUICK=1 skips those.
# The Windows build (mingw-w64) runs its unit and headless integration tests under wine
# in a private prefix, and spellbattle.exe's window on the private X server; SB_WINDOWS=0
# skips it.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
tools/install_deps.sh --test
jobs=$(nproc)

# A private X server on a free display number, with openbox for close requests.
display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display number"; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/tmp/sb-xvfb$display.log 2>&1 &
xvfb_pid=$!
wine_home=""
cleanup() {
  kill "$xvfb_pid" ${wm_pid:-} 2>/dev/null || true
  if [[ -n $wine_home ]]; then
    WINEPREFIX=$wine_home/prefix wineserver -k 2>/dev/null || true
    rm -rf "$wine_home"
  fi
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
DISPLAY=$display openbox >/dev/null 2>&1 &
wm_pid=$!
export DISPLAY=$display
sleep 0.5

run_suite() {  # build dir, cmake options..., then ctest options after --
  local dir=$1; shift
  local cmake_args=() ctest_args=()
  while (($#)) && [[ $1 != -- ]]; do cmake_args+=("$1"); shift; done
  (($#)) && shift
  ctest_args=("$@")
  cmake -S "$root" -B "$dir" "${cmake_args[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  # A test that fails is run once more: on this 2-core machine a sanitizer build can miss
  # a timing window of an end-to-end script; a real fault fails both times.
  (cd "$dir" && ctest --output-on-failure --repeat until-pass:2 -j"$jobs" "${ctest_args[@]}")
}

status=0
# Each phase's minutes and result, printed as a table at the end, so that a phase that
# grows is seen the day it grows.
phase_rows=()
phase() {  # name, command...: runs the command as one phase of the run
  local name=$1 started=$SECONDS result=ok
  shift
  "$@" || { result=FAILED; status=1; }
  phase_rows+=("$(printf '%-34s %6.1f  %s' "$name" "$(awk -v s=$((SECONDS - started)) 'BEGIN { print s / 60 }')" "$result")")
}
print_phases() {
  echo
  printf '%-34s %6s  %s\n' "phase" "min" "result"
  printf '%s\n' "${phase_rows[@]}"
  printf '%-34s %6.1f\n' "whole run" "$(awk -v s=$SECONDS 'BEGIN { print s / 60 }')"
}
# The browser page (build-web/site), built here with emscripten; the plain build's ctest
# runs it in headless chromium (web.page). SB_WEB=0 skips both.
build_web() { cmake --preset web >/dev/null && cmake --build --preset web; }
if [[ "${SB_WEB:-1}" != 0 ]]; then
  phase "web page build (emscripten)" build_web
fi
if [[ "${SB_QUICK:-0}" != 1 ]]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  phase "AddressSanitizer+UBSan" run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DSB_SANITIZE=address -DSB_BENCH=OFF
  export TSAN_OPTIONS="suppressions=$root/tests/sanitizer/tsan.supp halt_on_error=1 second_deadlock_stack=1"
  phase "ThreadSanitizer" run_suite build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSB_SANITIZE=thread -DSB_BENCH=OFF
  # libFuzzer targets (clang), each for a short run over its seed corpus.
  phase "fuzzing (brief)" tests/fuzz/run_brief.sh "$root/build-fuzz"
fi
if [[ "${SB_WINDOWS:-1}" != 0 ]]; then
  # A prefix of its own (made on first use by tools/wine_run.sh, about 700 MB), removed at the end.
  wine_home=$(mktemp -d /tmp/sb-wine.XXXXXX)
  export SB_WINEPREFIX=$wine_home/prefix
  # The window's end-to-end tests compare its first menu with the Linux build's frame
  # (build/tests/web_menu_frame) and replays with the Linux build's (build/spellbattle);
  # the plain build below reuses what is built here.
  linux_references() {
    cmake -S "$root" -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
      cmake --build build -j"$jobs" --target web_menu_frame spellbattle >/dev/null
  }
  windows_suite() {
    cmake --preset windows >/dev/null && cmake --build --preset windows -j"$jobs" &&
      (cd build-windows && ctest --output-on-failure --repeat until-pass:2 -j"$jobs")
  }
  phase "Linux references for Windows" linux_references
  phase "Windows build and tests (wine)" windows_suite
  WINEPREFIX=$SB_WINEPREFIX wineserver -k 2>/dev/null || true
fi
# The plain build last (its ctest runs the web page in chromium too), so CTest's summary
# of the whole suite closes the output, before the table of phases.
phase "plain build and tests (+ web page)" run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
print_phases
exit $status
