#!/usr/bin/env bash
# The real game in a pseudo-terminal read through a terminal emulator: see terminal_e2e.py.
set -euo pipefail
: "${SB_BUILD_DIR:?}"
# Debian's own python3: python3-pyte installs for it.
exec /usr/bin/python3 "$(dirname "$0")/terminal_e2e.py"
