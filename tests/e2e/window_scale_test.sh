#!/usr/bin/env bash
# A scaled window: --scale 2, or Xft.dpi 192 on the server without the option, gives a
# 1280x800 client area showing the built 640x400 frame with every pixel a 2x2 block
# (nearest neighbour, no blur). Xft.dpi 96 keeps 640x400. A scale that would make the
# window as large as the screen or larger falls back to the largest whole factor that
# fits: --scale 3 on a 1920x1200 screen gives 2, --scale 2 or Xft.dpi 192 on a 1280x800
# screen gives 1.
set -u
program="${SB_BUILD_DIR:?}/tests/show_page"
compare="${SB_SOURCE_DIR:?}/tools/xwd_compare.py"
work=$(mktemp -d)
pid=""
server_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A server of its own: its resources (Xft.dpi) are set here without touching the shared
# one (-noreset: they outlive xrdb's connection), and with no window manager a 1280x800 window has no frame to push it off a screen.
source "$(dirname "$0")/own_server.sh"
own_x_server 240 299 1920x1200x24 -noreset || fail "no X server of its own"

# check NAME SCALE ARGS... : the window is 640x400 x SCALE and shows the frame scaled.
check() {
    local name=$1 scale=$2 result="" win geometry
    shift 2
    rm -f "$work/frame.raw"
    # Without a manager the window would sit at -1,-1; freeglut's -geometry puts it on the screen.
    SB_FRAME_DUMP="$work/frame.raw" "$program" -geometry +0+0 "$@" &
    pid=$!
    win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Untitled$' | head -1)
    [ -n "$win" ] || fail "$name: no window titled Untitled"
    for _ in $(seq 1 100); do [ -f "$work/frame.raw" ] && break; sleep 0.1; done
    [ -f "$work/frame.raw" ] || fail "$name: the program wrote no frame"
    geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
    [ "$geometry" = "$((640 * scale))x$((400 * scale))" ] || fail "$name: client area is $geometry"
    for _ in $(seq 1 50); do
        xwd -silent -id "$win" > "$work/shot.xwd" || fail "$name: xwd could not grab the window"
        if result=$(python3 "$compare" frame "$work/shot.xwd" "$work/frame.raw" 640 400 "$scale"); then
            echo "$name: window is the frame at scale $scale"
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            pid=""
            return 0
        fi
        sleep 0.1
    done
    fail "$name: window differs from the frame at scale $scale: $result"
}

echo "Xft.dpi: 96" | xrdb -nocpp -load -
check "--scale 2" 2 --scale 2
check "Xft.dpi 96" 1
echo "Xft.dpi: 192" | xrdb -nocpp -load -
check "Xft.dpi 192" 2
check "Xft.dpi 192 with --scale 1" 1 --scale 1
check "--scale 3 on a 1920x1200 screen" 2 --scale 3

kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
own_x_server 240 299 1280x800x24 -noreset || fail "no 1280x800 X server of its own"
echo "Xft.dpi: 192" | xrdb -nocpp -load -
check "--scale 2 on a 1280x800 screen" 1 --scale 2
check "Xft.dpi 192 on a 1280x800 screen" 1
