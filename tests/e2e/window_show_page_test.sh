#!/usr/bin/env bash
# The window shows the frame the program built, pixel for pixel: show_page fills the
# text page, dumps its built frame, and the window's client area is grabbed and compared.
set -u
program="${SB_BUILD_DIR:?}/tests/show_page"
compare="${SB_SOURCE_DIR:?}/tools/xwd_compare.py"
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

SB_FRAME_DUMP="$work/frame.raw" "$program" &
pid=$!
win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Untitled$' | head -1)
[ -n "$win" ] || fail "no window titled Untitled"
geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "640x400" ] || fail "client area is $geometry, expected 640x400"

for _ in $(seq 1 100); do [ -f "$work/frame.raw" ] && break; sleep 0.1; done
[ -f "$work/frame.raw" ] || fail "the program wrote no frame"

# The picture reaches the window with the next redraw: poll until it matches.
result=""
for _ in $(seq 1 50); do
    xwd -silent -id "$win" > "$work/shot.xwd" || fail "xwd could not grab the window"
    if result=$(python3 "$compare" frame "$work/shot.xwd" "$work/frame.raw" 640 400); then
        echo "window matches the built frame"
        exit 0
    fi
    sleep 0.1
done
fail "window differs from the built frame: $result"
