#!/usr/bin/env bash
# Replays: damaged and foreign files, terminal games round trip, games cut short (see replay_e2e.py).
set -euo pipefail
: "${SB_BUILD_DIR:?}"
exec /usr/bin/python3 "$(dirname "$0")/replay_e2e.py" files terminal cut inputs screens recording signals
