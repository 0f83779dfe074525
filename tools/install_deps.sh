#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the tests) need, only when
# some are missing. Uses sudo when not root. --windows adds the cross compiler, wine and nsis for
# the Windows build and its tests; --test includes them unless SB_WINDOWS=0. --web adds the
# browser build (emscripten) and headless chromium for its tests; --test includes --web
# unless SB_WEB=0.
set -euo pipefail
packages=(build-essential cmake pkg-config freeglut3-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev
          libx11-dev libncurses-dev libpng-dev zenity)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev googletest libbenchmark-dev xvfb xauth openbox wmctrl xdotool x11-apps
             x11-xserver-utils imagemagick python3 python3-pyte tmux clang libclang-rt-14-dev
             desktop-file-utils dpkg-dev fakeroot man-db file bsdextrautils lintian debootstrap)
fi
if [[ "${1:-}" == "--web" || ( "${1:-}" == "--test" && "${SB_WEB:-1}" != 0 ) ]]; then
  packages+=(emscripten chromium python3)
fi
# Without their recommendations: wine's would pull in 32-bit and desktop packages.
windows_packages=()
if [[ "${1:-}" == "--windows" || ("${1:-}" == "--test" && "${SB_WINDOWS:-1}" != 0) ]]; then
  windows_packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis)
fi
[[ "${1:-}" == "--windows" ]] && packages=()
missing_of() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_windows < <(missing_of "${windows_packages[@]}")
if ((${#missing[@]} + ${#missing_windows[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]} ${missing_windows[*]}"
  $sudo apt-get update -qq
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  if ((${#missing_windows[@]})); then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_windows[@]}" >/dev/null
  fi
fi
