#!/bin/bash
# The include-cycle check: it finds a cycle that only shows when a header stands for its
# source (the two sources include each other's header), and the runtime has none.
set -u
checker="$SB_SOURCE_DIR/tools/check_include_cycles.py"
fixture=$(mktemp -d)
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture/runtime/low" "$fixture/runtime/high"
echo '#pragma once' > "$fixture/runtime/low/base.h"
echo '#include "runtime/high/top.h"' > "$fixture/runtime/low/base.cpp"
echo '#pragma once' > "$fixture/runtime/high/top.h"
echo '#include "runtime/low/base.h"' > "$fixture/runtime/high/top.cpp"
report=$(python3 "$checker" "$fixture")
status=$?
[ $status -eq 1 ] || { echo "fixture with a cycle: status $status, expected 1"; exit 1; }
grep -q 'include cycle between folders: runtime/high -> runtime/low -> runtime/high' <<<"$report" ||
    { echo "folder cycle not reported: $report"; exit 1; }
grep -q 'include cycle between files: runtime/high/top -> runtime/low/base -> runtime/high/top' <<<"$report" ||
    { echo "file cycle not reported: $report"; exit 1; }
# Downward only: no report.
echo '// no includes' > "$fixture/runtime/low/base.cpp"
python3 "$checker" "$fixture" || { echo "a fixture without cycles was reported"; exit 1; }
python3 "$checker" "$SB_SOURCE_DIR" || exit 1
echo "include cycles: none"
