#!/usr/bin/env bash
# The real game binary under X, read back through screenshots: see game_e2e.py (close,
# and SIGTERM and SIGHUP, which end it the same way).
set -euo pipefail
: "${SB_BUILD_DIR:?}" "${DISPLAY:?}"
exec python3 "$(dirname "$0")/game_e2e.py" close signals
