#!/usr/bin/env bash
# A short soak of the real game (random keys, restarts, memory, HIWINS.DAT): see
# tests/soak/soak.sh, which runs it for as long as it is asked to (600 s by default).
set -euo pipefail
: "${SB_BUILD_DIR:?}" "${DISPLAY:?}"
source_dir=${SB_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
exec bash "$source_dir/tests/soak/soak.sh" 45
