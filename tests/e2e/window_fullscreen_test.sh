#!/usr/bin/env bash
# Alt+Enter steps the display mode: full screen stretched, the same smoothed, full
# screen with the aspect kept (black bars above and below on a 5:4 screen), the same
# smoothed, and back to the 640x400 window showing the frame unchanged.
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

screen=$(xdotool getdisplaygeometry | tr ' ' 'x')
SB_FRAME_DUMP="$work/frame.raw" "$program" &
pid=$!
win=$(timeout 20 xdotool search --sync --pid "$pid" --name '^Untitled$' | head -1)
[ -n "$win" ] || fail "no window titled Untitled"
for _ in $(seq 1 100); do [ -f "$work/frame.raw" ] && break; sleep 0.1; done
[ -f "$work/frame.raw" ] || fail "the program wrote no frame"
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"

# Polls until the grabbed window has the size `$1`; leaves the grab in $work/shot.xwd.
wait_for_size() {
    local size=""
    for _ in $(seq 1 50); do
        xwd -silent -id "$win" > "$work/shot.xwd" 2>/dev/null && size=$(python3 "$compare" size "$work/shot.xwd")
        [ "$size" = "$1" ] && return 0
        sleep 0.1
    done
    fail "window is $size, expected $1"
}
press_alt_enter() { xdotool key --window "$win" alt+Return; }

press_alt_enter
wait_for_size "$screen"
press_alt_enter
press_alt_enter
height=${screen#*x}
width=${screen%x*}
if [ $((width * 10)) -lt $((height * 16)) ]; then
    # Narrower than 16:10: bars above and below, h = trunc(width / 1.6).
    rows=$((width * 10 / 16))
    [ $((width * 10 % 16)) -eq 0 ] && rows=$((rows - 1))  # 1.6 as a float is slightly above 1.6
    top=$((height / 2 - rows / 2))
    letterboxed=no
    for _ in $(seq 1 50); do
        wait_for_size "$screen"
        if python3 "$compare" black "$work/shot.xwd" 0 $((top - 1)) > /dev/null &&
            python3 "$compare" black "$work/shot.xwd" $((top + rows)) $((height - 1)) > /dev/null &&
            ! python3 "$compare" black "$work/shot.xwd" "$top" "$top" > /dev/null &&
            ! python3 "$compare" black "$work/shot.xwd" $((top + rows - 1)) $((top + rows - 1)) > /dev/null; then
            letterboxed=yes
            break
        fi
        sleep 0.1
    done
    [ "$letterboxed" = yes ] || fail "no black bars of the expected size above and below the picture"
fi
press_alt_enter
press_alt_enter
wait_for_size 640x400
result=""
for _ in $(seq 1 50); do
    xwd -silent -id "$win" > "$work/shot.xwd"
    result=$(python3 "$compare" frame "$work/shot.xwd" "$work/frame.raw" 640 400) && { echo "modes stepped and back"; exit 0; }
    sleep 0.1
done
fail "back in the window, the picture differs: $result"
