#!/usr/bin/env bash
# Odd, damaged and unusable HIWINS.DAT files against the real game: see hiwins_bad.py.
set -euo pipefail
: "${SB_BUILD_DIR:?}" "${DISPLAY:?}"
exec python3 "$(dirname "$0")/hiwins_bad.py" all
