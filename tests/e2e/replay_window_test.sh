#!/usr/bin/env bash
# Replays of a window game in every front end, and the pictures against the window's
# (see replay_e2e.py).
set -euo pipefail
: "${SB_BUILD_DIR:?}" "${DISPLAY:?}"
exec /usr/bin/python3 "$(dirname "$0")/replay_e2e.py" window pictures
