#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the tests) need, only when
# some are missing. Uses sudo when not root. --web adds the browser build (emscripten) and
# headless chromium for its tests; --test includes --web unless SB_WEB=0.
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
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
