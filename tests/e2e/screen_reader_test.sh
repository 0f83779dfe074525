#!/usr/bin/env bash
# The screen reader's plain lines: a piped game against its replay's screens, piped keys
# that run out, a pseudo-terminal read by pyte, terminals that cannot place the cursor
# (see screen_reader_e2e.py).
set -euo pipefail
: "${SB_BUILD_DIR:?}"
# Debian's own python3: python3-pyte installs for it.
exec /usr/bin/python3 "$(dirname "$0")/screen_reader_e2e.py"
