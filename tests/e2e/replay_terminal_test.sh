#!/usr/bin/env bash
# Replays: damaged, foreign, endless and too large files, terminal games round trip, games cut
# short, the screens folder, signals (a headless replay stopped by SIGTERM and SIGHUP, SIGINT,
# SIGQUIT; Ctrl+C and Esc in billions of recorded empty looks), a relative TMPDIR, recordings
# that fail (see replay_e2e.py).
set -euo pipefail
: "${SB_BUILD_DIR:?}"
exec /usr/bin/python3 "$(dirname "$0")/replay_e2e.py" files terminal cut stop inputs screens signals long_looks tmpdir recording
