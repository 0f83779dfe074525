#!/usr/bin/env bash
# Replays of terminal games: the round trip and games cut short (see replay_e2e.py).
set -euo pipefail
: "${SB_BUILD_DIR:?}"
exec /usr/bin/python3 "$(dirname "$0")/replay_e2e.py" terminal cut
