#!/usr/bin/env bash
# Builds the libFuzzer targets in the build directory $1 (default build-fuzz under the
# source tree) and gives each a short run over its seed corpus. Exits non-zero when a
# target finds a crash, a sanitizer report or a broken invariant.
#   SB_FUZZ_RUNS  inputs per target (default 20000)
#   SB_FUZZ_SEED  libFuzzer's random seed (default 1, so that a run can be repeated)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-fuzz}
runs=${SB_FUZZ_RUNS:-20000}
seed=${SB_FUZZ_SEED:-1}
targets=(number_text string_ops print_text key_events replay_file)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSB_FUZZ=ON -DSB_TESTS=OFF -DSB_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for t in "${targets[@]}"; do
  # New inputs go to the scratch directory (the first one named), never into the tree.
  mkdir -p "$work/$t"
  log="$build/fuzz-$t.log"
  if "$build/tests/fuzz/${t}_fuzz" -runs="$runs" -seed="$seed" -timeout=20 \
       -artifact_prefix="$artifacts/$t-" "$work/$t" "$here/corpus/$t" >"$log" 2>&1; then
    echo "fuzz $t: $runs runs without a finding"
  else
    echo "fuzz $t: FINDING (log $log, inputs in $artifacts)"
    grep -E "fuzz invariant broken|ERROR:|SUMMARY:|runtime error:" "$log" | head -n 5 || true
    status=1
  fi
done
exit $status
