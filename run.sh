#!/usr/bin/env bash
# Installs what is missing, builds a Release build and starts the game.
# --web builds the browser page instead (build-web/site) and serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")"
if [[ "${1:-}" == "--web" ]]; then
  tools/install_deps.sh --web
  cmake --preset web >/dev/null
  cmake --build --preset web
  port=${SB_WEB_PORT:-8000}
  echo "The game in a browser: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
  exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
fi
tools/install_deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DSB_TESTS=OFF -DSB_BENCH=OFF >/dev/null
cmake --build build-release --target spellbattle -j"$(nproc)"
exec build-release/spellbattle "$@"
