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

# Layers: each rule broken alone in a tree that keeps the others, and reported.
layered=$(mktemp -d)
trap 'rm -rf "$fixture" "$layered"' EXIT
make_tree() {
  rm -rf "$layered/runtime"
  mkdir -p "$layered/runtime/platform/posix" "$layered/runtime/platform/web" "$layered/runtime/display" \
           "$layered/runtime/renderers/gl" "$layered/runtime/frontends/terminal" "$layered/runtime/frontends/headless"
  echo '#pragma once' > "$layered/runtime/platform/platform.h"
  echo '#include "runtime/platform/platform.h"' > "$layered/runtime/platform/posix/posix_platform.cpp"
  echo '#pragma once' > "$layered/runtime/platform/web/web_files.h"
  printf '#include <cstdio>\n#include "runtime/platform/platform.h"\n' > "$layered/runtime/display/keyboard.cpp"
  echo '#include "runtime/display/keyboard.h"' > "$layered/runtime/renderers/gl/renderer.cpp"
  echo '#pragma once' > "$layered/runtime/display/keyboard.h"
  echo '#pragma once' > "$layered/runtime/renderers/gl/renderer.h"
  echo '#pragma once' > "$layered/runtime/frontends/terminal/terminal_display.h"
  printf '#include <term.h>\n// the terminfo entry\n#include "runtime/display/keyboard.h"\n' > "$layered/runtime/frontends/terminal/terminal_loop.cpp"
  echo '#include "runtime/display/keyboard.h"' > "$layered/runtime/frontends/headless/headless.cpp"
}
make_tree
python3 "$checker" "$layered" || { echo "a well-layered fixture was reported"; exit 1; }
expect_layer() {  # file, line to append, what the report must say
  make_tree
  echo "$2" >> "$layered/$1"
  local out
  out=$(python3 "$checker" "$layered")
  [ $? -eq 1 ] || { echo "$1 with '$2': not refused"; exit 1; }
  grep -qF "$3" <<<"$out" || { echo "$1 with '$2': expected '$3', got: $out"; exit 1; }
}
expect_layer runtime/display/keyboard.cpp '#include "runtime/frontends/terminal/terminal_display.h"' \
  "a common folder includes a frontend folder"
expect_layer runtime/platform/platform.h '#include "runtime/renderers/gl/renderer.h"' \
  "a common folder includes a renderer folder"
expect_layer runtime/display/keyboard.cpp '#include "runtime/platform/web/web_files.h"' \
  "a common folder includes a system folder"
expect_layer runtime/display/keyboard.cpp '#include <unistd.h>' "a common folder includes a system header"
expect_layer runtime/frontends/headless/headless.cpp '#include "runtime/frontends/terminal/terminal_display.h"' \
  "a front end includes another front end"
expect_layer runtime/platform/posix/posix_platform.cpp '#include "runtime/frontends/terminal/terminal_display.h"' \
  "a system folder includes a frontend folder"
expect_layer runtime/platform/posix/posix_platform.cpp '#include "runtime/platform/web/web_files.h"' \
  "a system folder includes another system's folder"
expect_layer runtime/renderers/gl/renderer.cpp '#include "runtime/frontends/terminal/terminal_display.h"' \
  "a renderer includes a front end"
expect_layer runtime/display/keyboard.cpp 'int platform_x11_window_id();' "names platform_x11"
expect_layer runtime/frontends/headless/headless.cpp '// reads the terminfo entry' "names terminfo"
expect_layer runtime/platform/posix/posix_platform.cpp '#include <emscripten.h>' "names emscripten"

python3 "$checker" "$SB_SOURCE_DIR" || exit 1
echo "include cycles and layer violations: none"
